// Everything of the dispatch layer in one include, for files that use several of its types.
#pragma once

#include "platform/dispatch_group.h"
#include "platform/dispatch_queue.h"
#include "platform/dispatch_semaphore.h"
#include "platform/dispatch_types.h"
#include "platform/locked.h"
#include "platform/main_queue.h"
#include "platform/operation_queue.h"
