// The privileged helper's refresh for the validation launch: unregister (whatever that
// says), a one-second pause on the calling thread, then register. Runs off the main
// thread; the registration's error is thrown to the caller.
#pragma once

namespace brivane {
class PerformancePrivilegedHelperInstalling;
}

namespace brivane::app {

void refreshPerformanceHelper(PerformancePrivilegedHelperInstalling& installer);

}  // namespace brivane::app
