# Writes the source that holds the SHA-256 of the helper this build made, so the
# application installs only that helper, whatever lies in its bundle by then.
# -DHELPER=<the built helper> -DOUTPUT=<the .cpp to write>
file(SHA256 "${HELPER}" digest)
set(text "// Made by built_in_helper_digest.cmake from the helper of this build.
#include \"performance/client/built_in_helper_digest.h\"

namespace brivane {

std::string_view builtInHelperDigest() {
    return \"${digest}\";
}

}  // namespace brivane
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
# Rewritten only when it changes, so nothing recompiles for an unchanged helper.
if(NOT "${previous}" STREQUAL "${text}")
  file(WRITE "${OUTPUT}" "${text}")
endif()
