#pragma once

class QFileDialog;

// Qt's file dialog writes its dates and sizes in the system's locale, which on most
// machines is not the client's; this one writes them as the rest of the client does.
// Only the dialog Qt draws itself: a desktop's own dialog follows the desktop.
void showInClientLocale(QFileDialog &dialog);
