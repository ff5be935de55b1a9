#pragma once

namespace lvtest {

// The offscreen platform says at every mask, raise and keyboard grab that it
// cannot do them; the tests check the outcome themselves. Call from
// initTestCase (after QtTest took over the message log): drops those notices
// and passes every other message on.
void silencePlatformNotices();

} // namespace lvtest
