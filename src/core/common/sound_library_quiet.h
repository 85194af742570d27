#pragma once

// Without a sound device the system's sound library writes its failures to the terminal
// each time a tone or a voice note tries to play; the client reports no device on its own.
// Quiets that library's messages for the whole process; a machine without it is left alone.
void quietSoundLibrary();
