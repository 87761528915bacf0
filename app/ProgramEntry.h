#pragma once

// Creates the main window and runs the event loop until it is closed.
// When the window cannot be created (the database client library is
// missing), shows the fatal error box captioned "Erreur d'application" and
// returns 1 without showing the window. Needs the application object.
int runSaveRestore();
