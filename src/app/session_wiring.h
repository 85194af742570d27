#pragma once

// Connects the session core to the areas it drives without knowing them: the
// real-time intake, sync, the chat caches and the call overlay. Idempotent;
// the entry calls it before the first session starts.
void wireSession();
