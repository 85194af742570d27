#pragma once

#include "core/network/crypto_util.h"

// The AES key material that tests and the fake service share. Not the
// service's: the real values come from the service settings at run time.
namespace testkey {

[[nodiscard]] AesKeyMaterial material();

// Points the client's cipher at the test key (through its environment overrides).
void install();

// Removes the overrides again, leaving the cipher unconfigured.
void uninstall();

} // namespace testkey
