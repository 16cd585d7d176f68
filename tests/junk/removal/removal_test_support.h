// What the removal tests share: the safety class a cache finding carries.
#pragma once

#include "scan/removal_classification.h"

namespace brivane::testing {

inline RemovalClassification junkClass(
    RemovalContentClass contentClass = RemovalContentClass::regenerableJunk) {
    RemovalClassification c;
    c.contentClass = contentClass;
    c.recoverability = Recoverability::systemRegenerates;
    c.reason = RemovalReason::userCache;
    c.confidence = ClassificationConfidence::high;
    return c;
}

}  // namespace brivane::testing
