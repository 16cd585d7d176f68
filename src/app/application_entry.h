// The application's entry: everything main() does, so main() stays one line.
#pragma once

namespace brivane::app {

int runApplication(int argc, char** argv);

}  // namespace brivane::app
