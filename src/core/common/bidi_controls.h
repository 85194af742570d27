#pragma once

#include <QString>

// A name that came over the network, as shown: without the characters that reorder text
// (embeddings, overrides, isolates and direction marks), so "invoice\u202Efdp.exe" shows as
// the "invoicefdp.exe" it is, not as "invoiceexe.pdf".
[[nodiscard]] QString withoutBidiControls(const QString &text);
