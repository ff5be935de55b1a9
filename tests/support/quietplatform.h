#pragma once

namespace lvtest {

// The offscreen platform cannot shape windows and says so at every mask; the
// tests check the mask itself. Call from initTestCase (after QtTest took over
// the message log): drops that one warning and passes every other message on.
void silenceMaskWarnings();

} // namespace lvtest
