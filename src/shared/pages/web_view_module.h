#pragma once

// The module that holds the embedded web engine and the views on it, loaded with the first
// view and never unloaded: views may live until the process ends.
namespace web_view_module {

// The exported function of that name; null when the module or the symbol is missing.
[[nodiscard]] void *resolve(const char *symbol);

} // namespace web_view_module
