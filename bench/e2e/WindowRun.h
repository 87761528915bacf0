#pragma once

#include <string>

// One backup or restore clicked in the program's main window, offscreen, in
// this process: the window is filled in, shown, its button clicked, and the
// message box that ends the operation is closed as soon as it shows. The
// times come from outside the window: when its log lines appear and when the
// box shows and goes. Written to standard output, one "key value" a line:
//
//   idle_kb   resident size with the window shown, before the click
//   total     click to the end of the handler, less the time the box was up
//   backup:   server   click to "Fichier sauvegardé vers " (server and lines;
//                      the program compresses or copies while the server writes)
//             verify   verified backup only: then to "sauvegarde vérifiée" (the
//                      backup unpacked, restored and its records counted)
//             work     then to "Fichier gbk zippé en " / "Fichier gbk copié vers "
//   restore:  work     click to "... dézippé vers : " / "... copié vers : "
//             safety   over an existing database only: then to "Copie de
//                      sécurité de " (the server's backup of the database
//                      the restore replaces, compressed into replaced/)
//             server   then to "Fichier restauré vers "
//   cleanup   the rest: the box being made, the working file deleted, the
//             window leaving its busy state
//   lines     the window's count of the server's output lines
//   message   the text of the box (the last one shown, if several)
//
// Returns 0 when the box said the operation ended well.
struct WindowRun {
    std::string operation; // "backup", "verified-backup" or "restore"
    std::string server, user, password;
    std::string database;
    std::string file; // the backup file to write, or to restore from

    int run(int& argc, char** argv) const;
};
