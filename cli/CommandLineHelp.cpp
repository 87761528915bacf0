/*
 * Holds the whole help page as one French text, which CommandLineRun::run() writes to standard
 * output before ending with the status "done". Nothing in it is derived from the code it
 * describes, so it has to be kept in step by hand: the option names and their subcommands with the
 * table in CommandLineArguments.cpp, the required options and the combinations with the checks of
 * parse(), the default of --max-level with PageChain::defaultMaxLevel, and the exit codes with
 * ExitStatus. A change on one side only leaves the program working but the page wrong.
 */
#include "cli/CommandLineHelp.h"

namespace CommandLineHelp {

// Reached when the command line is empty, starts with "--help", "-h" or "help", or has one of
// these where an option is expected, as in "backup --help": parse() then gives the command Help. A
// badly formed command does not show this page, only its error and a line that points to --help.
// The caller converts the text to UTF-8 and adds nothing to it. No argument, setting or
// environment variable is read here, so the page is the same for each subcommand, and the names
// such as BASE, {date} or $XDG_STATE_HOME are printed as they stand.
QString text() {
    // A raw string: line breaks, spaces and backslashes are printed exactly as typed, so an escape
    // such as \n would show up as two characters. The text starts right after the opening
    // parenthesis, which avoids an empty first line, and its last line ends before the closing
    // one, which gives the final line break that the caller does not add. Quotes and parentheses
    // may be used freely, but a closing parenthesis directly followed by a double quote would end
    // the string. The columns are aligned with spaces; keep continuation lines under the
    // description they belong to.
    return QStringLiteral(
        R"(Sauvegarde et restauration d'une base Firebird par le gestionnaire de services du serveur.

  saverestore
      ouvre la fenêtre
  saverestore backup --database BASE --output FICHIER [--keep N] [--keep-days J]
                     [--verify] [--encrypt-to CLÉ]... [--recipients-file F]
                     [--identity F] [--endpoint URL] [--limit-rate DÉBIT]
                     [--level N | --incremental [--full-every J] [--max-level N]]
                     [options communes]
  saverestore restore --input FICHIER --database BASE [--no-index [--master-code-file F]]
                      [--identity F] [--endpoint URL] [--limit-rate DÉBIT]
                      [options communes]
  saverestore undo --database BASE [--force] [options communes]
  saverestore status [--database BASE] [--max-age HEURES] [--json]
  saverestore --help

backup : sauvegarde BASE (chemin sur le serveur) dans FICHIER
  --output FICHIER       .gbz (compressé, zstd), .gbk (simple) ou .nbz (page par
                         page, voir --level). Peut contenir
                         {database} : le nom du fichier de la base sans extension,
                         {date} : l'heure locale, AAAA-MM-JJ_HHMMSS (dans le nom du
                         fichier seulement)
  --keep N               avec {date}, une fois la sauvegarde réussie : supprime les
                         plus anciennes sauvegardes de ce même motif au-delà des N plus
                         récentes ; un fichier n'en est que si le motif, avec à la
                         place de {date} une date de cette forme exacte, donne son nom.
                         En .nbz, N compte les chaînes (un niveau 0 et ce qui en
                         dépend) : un fichier dont une chaîne gardée a besoin reste
  --keep-days J          de même, supprime celles de plus de J jours (la date de leur
                         nom) ; avec --keep, une sauvegarde que l'une des deux règles
                         garde reste. La sauvegarde qui vient d'être faite reste
                         toujours
  --verify               restaure la sauvegarde dans une base de travail du serveur et
                         compare le nombre d'enregistrements de chaque table avant
                         qu'elle ne remplace FICHIER ; une sauvegarde qui échoue reste
                         sous FICHIER.echec-verification. Avec un serveur qui ne voit
                         pas le dossier de travail, la base de travail est à côté de
                         BASE et seule sa restauration complète est vérifiée
  --level N              .nbz : sauvegarde page par page (nbackup) du niveau N ; 0 (par
                         défaut) copie toutes les pages, N les pages changées depuis
                         le dernier niveau N-1. Le serveur écrit le fichier dans le
                         dossier de travail : il doit le voir. Ne se restaure que sur
                         la même version majeure de Firebird et le même système
  --incremental          .nbz : niveau 0 s'il n'y en a pas dans le dossier de
                         FICHIER, sinon le niveau suivant du dernier, jusqu'à
                         --max-level (3 par défaut), puis de nouveau 1
  --full-every J         avec --incremental : niveau 0 quand le dernier a J jours
  --encrypt-to CLÉ       chiffre la sauvegarde (format age) pour la clé publique
                         age1... ; se répète ; FICHIER se termine alors par .gbz.age
                         ou .gbk.age, et `age -d -i clé.txt` l'ouvre
  --recipients-file F    chiffre pour les clés publiques de F (une par ligne, # pour
                         un commentaire)
  --identity F           la clé privée (fichier d'identité age, lisible de son seul
                         propriétaire) qui ouvre la sauvegarde chiffrée : celle de
                         --verify, ou la source de restore

stockage objet (S3) : FICHIER peut être s3://compartiment/clé (motifs, --keep et
  --verify de même) ; la sauvegarde y est envoyée pendant que le serveur l'écrit,
  la restauration la lit en flux. Clés et région selon les conventions d'AWS :
  AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN, AWS_REGION, ou le
  profil AWS_PROFILE de ~/.aws/credentials et ~/.aws/config
  --endpoint URL         le serveur S3 (sinon AWS_ENDPOINT_URL ou endpoint_url du
                         profil, sinon AWS), adressé par chemin
  --limit-rate DÉBIT     plafond des envois et lectures, en octets par seconde
                         (512k, 10M, 1G)

restore : remplace (ou crée) BASE par la sauvegarde FICHIER (.gbk ou .gbz, chiffrée
  ou non : une sauvegarde chiffrée se reconnaît à son contenu et demande --identity ;
  un .nbz est restauré avec toute sa chaîne, niveaux 0 à N, trouvée dans son dossier)
  --no-index             sans index ni contrôles de validité, seulement pour récupérer
                         les données ; demande le code maître sur le terminal, sans écho
  --master-code-file F   lit le code maître dans F (première ligne)
  Une base déjà là est d'abord sauvegardée (copie de sécurité) ; si la
  restauration échoue, ou si SIGTERM ou SIGINT l'interrompt, elle est remise en
  place une fois le serveur arrivé au bout.

undo : remet BASE comme avant sa dernière restauration, depuis sa copie de sécurité ;
  seule une copie prise sur ce serveur (--server) et ce chemin est remise, sinon
  l'annulation est refusée (code 1)
  --force                remet la copie même si la base a servi depuis sa dernière
                         restauration ; sans --force, l'annulation est alors refusée
                         (code 1) et la base laissée telle quelle

status : l'état des sauvegardes de chaque base d'après l'historique, pour la
  supervision (Nagios, Icinga...) : une ligne « SAVERESTORE OK - ... » et le code
  0 OK, 1 WARNING (sauvegarde de moins de la moitié de la précédente),
  2 CRITICAL (dernière sauvegarde en échec, ou aucune sauvegarde réussie depuis
  plus de HEURES), 3 UNKNOWN (rien dans l'historique, historique illisible, ou
  commande status mal formée)
  --database BASE        cette base seulement (son chemin ou le nom de son fichier,
                         sur tout serveur) ; SERVEUR:BASE, comme la ligne l'écrit,
                         sur ce serveur seulement
  --max-age HEURES       âge permis de la dernière sauvegarde réussie ; sinon le
                         réglage MaxBackupAgeHours (26)
  --json                 un objet JSON : state, line, et pour chaque base
                         last_success, last_failure, age_hours, sizes...

Chaque sauvegarde, restauration ou annulation ajoute une ligne (JSON) à
l'historique $XDG_STATE_HOME/saverestore/history.jsonl (~/.local/state/...).

options de backup, restore et undo
  --on-failure CMD       lance CMD (sans shell, mots et guillemets comme en shell)
                         si l'opération échoue, avec SAVERESTORE_OUTCOME,
                         SAVERESTORE_DATABASE, SAVERESTORE_FILE, SAVERESTORE_MESSAGE
                         (et SAVERESTORE_JSON) dans l'environnement ; son échec est
                         signalé mais ne change pas le code de sortie
  --on-success CMD       de même si elle réussit
  --metrics-dir DOSSIER  réécrit DOSSIER/saverestore.prom, les mesures de chaque base
                         pour le collecteur textfile de prometheus-node-exporter
                         (/var/lib/prometheus/node-exporter sous Debian)

options communes
  --server S             serveur (nom ou IP), localhost par défaut
  --user U               utilisateur ; sinon la variable ISC_USER
  --password-file F      fichier du mot de passe (première ligne), lisible par son seul
                         propriétaire ; sinon la variable ISC_PASSWORD. Le mot de passe
                         n'est jamais un argument : il se verrait dans la liste des
                         processus
  --json                 écrit à la fin, en dernière ligne de la sortie, un objet JSON :
                         operation, database, file, bytes, seconds, verified, outcome
                         (done, failed, cancelled, verification-failed ou usage),
                         message

Le journal de l'opération va sur la sortie standard, les erreurs sur la sortie d'erreur.
SIGTERM ou SIGINT (arrêt par systemd, Ctrl+C) annule une sauvegarde sans rien laisser ;
une restauration commencée va d'abord à son terme, puis la base qu'elle remplaçait est
remise en place.

Codes de sortie
  0  terminé
  1  l'opération a échoué ou a été annulée
  2  commande mal formée : commande ou option inconnue, valeur manquante, --keep invalide,
     option obligatoire absente, utilisateur, mot de passe ou code maître introuvable ou
     fichier de secret lisible par d'autres (3, UNKNOWN, pour status)
  3  sauvegarde écrite dont la vérification (--verify) a échoué : FICHIER est inchangé
)");
}

} // namespace CommandLineHelp
