#include "junk/ui/junk_page.h"
