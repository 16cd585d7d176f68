// The JSON objects of the wire types, for code that embeds them in other JSON (the
// stores' audit records) or checks them member by member. Includes nlohmann/json:
// include from .cpp files only.
#pragma once

#include <string>

#include "helper/model/performance_command_request.h"
#include "helper/model/performance_command_result.h"
#include "helper/model/performance_decoding_error.h"
#include "helper/model/performance_privileged_response.h"
#include "platform/text/json.h"

namespace brivane::performance_wire_json {

// Optionals without a value are left out.
platform::Json toJson(const PerformancePrivilegedHelperMetadata& metadata);
platform::Json toJson(const PerformancePrivilegedOperation& operation);
platform::Json toJson(const PerformanceCommandRequest& request);
platform::Json toJson(const PerformancePrivilegedResponse& response);
platform::Json toJson(const PerformanceCommandResult& result);

// Each throws PerformanceDecodingError; `codingPath` prefixes the error's path.
PerformancePrivilegedHelperMetadata helperMetadataFromJson(const platform::Json& json,
                                                           const std::string& codingPath = {});
PerformancePrivilegedOperation operationFromJson(const platform::Json& json,
                                                 const std::string& codingPath = {});
PerformanceCommandRequest requestFromJson(const platform::Json& json);
PerformancePrivilegedResponse responseFromJson(const platform::Json& json);
PerformanceCommandResult commandResultFromJson(const platform::Json& json);

}  // namespace brivane::performance_wire_json
