// Everything of the dispatch layer in one include, for files that use several of its types.
#pragma once

#include "platform/core/locked.h"
#include "platform/dispatch/dispatch_group.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/dispatch_semaphore.h"
#include "platform/dispatch/dispatch_types.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/operation_queue.h"
