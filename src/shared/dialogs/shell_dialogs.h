#pragma once

// Points the shell's seams at the overlay-layer dialogs: the loading cover and
// the two-choice dialog. Called once at start-up.
void installShellDialogs();
