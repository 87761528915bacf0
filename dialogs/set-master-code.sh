#!/usr/bin/env bash
# Sets the master code of the password dialog for every user of this machine.
# Asks for the new code twice without showing it and stores only its hash,
# as MasterCode, in the machine-wide settings file. Run it as root, from the
# folder of the program (saverestore-hash sits beside it).
#
#     set-master-code.sh [program-name]      (default: saverestore)
set -euo pipefail

program=${1:-saverestore}
hasher="$(cd "$(dirname "$0")" && pwd)/saverestore-hash"
settings="${SAVERESTORE_SYSCONFDIR:-/etc/xdg}/software/$program.ini"

read -r -s -p "Nouveau code : " code
echo >&2
read -r -s -p "Confirmer le code : " again
echo >&2
if [ -z "$code" ]; then
  echo "Le code est vide : rien n'est changé." >&2
  exit 1
fi
if [ "$code" != "$again" ]; then
  echo "Les deux codes diffèrent : rien n'est changé." >&2
  exit 1
fi
printf '%s\n' "$code" | "$hasher" "$settings"
echo "Code enregistré dans $settings" >&2
