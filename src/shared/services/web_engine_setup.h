#pragma once

// Process settings the embedded web engine needs before QApplication exists.
// Every process: no sandbox when run as root (the engine refuses to start a
// sandbox for root).
void prepareWebEngineProcess();

// Only for a process whose main content is a web page: one GL context shared
// with the engine's views from the start. Qt creates it with the application,
// which loads the GL driver (tens of megabytes) whether a page ever shows, so
// the main window makes it when its first document shows (DocumentView).
void shareGlWithWebEngine();
