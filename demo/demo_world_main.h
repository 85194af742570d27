#pragma once

// The demo service's main: serves the demo world over the fake service until
// it is stopped or the program that started it ends. Prints the ways to sign
// in, then "PID <pid>", "SETTINGS <file>" (the client's service settings, with
// the payload key, removed on exit) and "READY <http port> <ws port>", then one
// line per milestone. A "GROUP_CALL" line on its input rings every account into the world's
// group call.
int runDemo(int argc, char *argv[]);
