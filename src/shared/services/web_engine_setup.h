#pragma once

// Process settings the embedded web engine needs before QApplication exists:
// one shared GL context for its views, and no sandbox when run as root (the
// engine refuses to start a sandbox for root).
void prepareWebEngineProcess();
