#pragma once

class QString;
class Work;

// Whether `applicationFolder` lies where an install puts it to stay: directly in /usr, /usr/local
// or ~/.local, or in /opt or a folder of /opt. Anywhere else (a build tree, a temporary, download
// or mounted folder) the browser's record of the bridge breaks once the folder moves or goes.
bool installedToStay(const QString& applicationFolder);

// The one-time set-up that registers the bridge with the browser: a dialog, then the host
// records and the saved extension identifier; the outcome goes to the work's status line.
void chromeSetup(Work& work);
// Opens the browser's extensions page in the first browser found; when none is found or it
// cannot be started, the work's status line says so.
void openChrome(Work& work);
// Puts the extension's folder on the clipboard.
void copyExtension();
