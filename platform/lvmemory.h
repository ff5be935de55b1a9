#pragma once

// Gives memory the program has freed back to the system (the C library keeps
// freed pages for reuse); a no-op where the C library offers no way to.
namespace lv {

void returnFreedMemory();

} // namespace lv
