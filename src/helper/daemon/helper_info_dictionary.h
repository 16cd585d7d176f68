// The helper's information dictionary. The executable lies outside any bundle folder,
// so its identifier, version and build live here, in the program itself.
#pragma once

#include <map>
#include <string>

namespace brivane {

const std::map<std::string, std::string>& helperInfoDictionary();

}  // namespace brivane
