// The JSON forms of the task model's small types (capability id, availability,
// evidence, default-selection reason, command descriptor). Includes nlohmann/json:
// include from .cpp files only. Decoding throws PerformanceDecodingError.
#pragma once

#include "helper/model/performance_capability_id.h"
#include "helper/model/performance_command_descriptor.h"
#include "helper/model/performance_decoding_error.h"
#include "helper/model/performance_default_selection_reason.h"
#include "helper/model/performance_task_availability.h"
#include "helper/model/performance_task_evidence.h"
#include "platform/text/json.h"

namespace brivane::performance_task_json {

// The case name as a string.
platform::Json toJson(PerformanceCapabilityID capability);
// {"available":{}} or {"blocked":{"_0":"why"}}.
platform::Json toJson(const PerformanceTaskAvailability& availability);
platform::Json toJson(const PerformanceTaskEvidence& evidence);
// "evidenceKey" is left out when absent.
platform::Json toJson(const PerformanceDefaultSelectionReason& reason);
platform::Json toJson(const PerformanceCommandDescriptor& descriptor);

PerformanceCapabilityID capabilityIDFromJson(const platform::Json& json);
PerformanceTaskAvailability availabilityFromJson(const platform::Json& json);
PerformanceTaskEvidence evidenceFromJson(const platform::Json& json);
PerformanceDefaultSelectionReason defaultSelectionReasonFromJson(const platform::Json& json);
PerformanceCommandDescriptor commandDescriptorFromJson(const platform::Json& json);

}  // namespace brivane::performance_task_json
