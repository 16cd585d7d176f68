// Numbers as the current locale writes them, for the junk messages.
#pragma once

#include "platform/text/list_format.h"

namespace brivane {

using platform::localizedDecimal;

}  // namespace brivane
