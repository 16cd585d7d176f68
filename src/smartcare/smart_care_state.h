// The state of Smart Care as the hero button and the Smart Care screens show it, and the
// status of one module card.
#pragma once

#include <string>

namespace brivane {

struct SmartCareState {
    enum class Case {
        scanning,  // text: the active module's id
        cleaning,  // text: the active module's id
        error,     // text: a message
        idle,
        preparing,
        permissionRequired,
        reviewing,
        done,
    };
    Case kind = Case::idle;
    std::string text;

    static SmartCareState scanning(std::string moduleID) {
        return {Case::scanning, std::move(moduleID)};
    }
    static SmartCareState cleaning(std::string moduleID) {
        return {Case::cleaning, std::move(moduleID)};
    }
    static SmartCareState error(std::string message) { return {Case::error, std::move(message)}; }
    static SmartCareState idle() { return {Case::idle, {}}; }
    static SmartCareState preparing() { return {Case::preparing, {}}; }
    static SmartCareState permissionRequired() { return {Case::permissionRequired, {}}; }
    static SmartCareState reviewing() { return {Case::reviewing, {}}; }
    static SmartCareState done() { return {Case::done, {}}; }

    bool is(Case c) const { return kind == c; }
    bool operator==(const SmartCareState&) const = default;
};

// "scanning(junk)", "idle", ... for traces and test messages.
std::string describe(const SmartCareState& state);

struct ModuleStatus {
    enum class Case {
        scanning,  // text: the current path or a placeholder
        finished,  // text: the two summary lines joined by a line feed
        error,     // text: the failure's description
        pending,
        skipped,
    };
    Case kind = Case::pending;
    std::string text;

    static ModuleStatus scanning(std::string path) { return {Case::scanning, std::move(path)}; }
    static ModuleStatus finished(std::string summary) {
        return {Case::finished, std::move(summary)};
    }
    static ModuleStatus error(std::string message) { return {Case::error, std::move(message)}; }
    static ModuleStatus pending() { return {Case::pending, {}}; }
    static ModuleStatus skipped() { return {Case::skipped, {}}; }

    bool is(Case c) const { return kind == c; }
    bool operator==(const ModuleStatus&) const = default;
};

std::string describe(const ModuleStatus& status);

}  // namespace brivane
