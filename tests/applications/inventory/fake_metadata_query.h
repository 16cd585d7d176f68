// A metadata query that answers with given results after a delay, or refuses to start.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/search/metadata_query.h"

namespace brivane::testing {

struct FakeMetadataAnswer {
    std::vector<platform::PlistValue> results;
    std::chrono::milliseconds delay{0};
    bool refusesToStart = false;
    // While it holds true, gathering does not finish: a wait for it can only time out.
    std::shared_ptr<std::atomic<bool>> held{};
};

// The delayed block on the main queue holds the state and not the query, so the query may be
// destroyed while a block is pending. Results can be read from the start; it is the finished call
// that is delayed.
class FakeMetadataQuery final : public platform::MetadataQuery {
  public:
    explicit FakeMetadataQuery(FakeMetadataAnswer answer) : state_(std::make_shared<State>()) {
        state_->answer = std::move(answer);
    }

    bool start(GatheringFinished finished) override {
        // A refusal drops the callback uncalled, so a caller must act on the false return and not
        // wait.
        if (state_->answer.refusesToStart)
            return false;
        finishAfter(state_, std::move(finished), state_->answer.delay);
        return true;
    }
    void disableUpdates() override {}
    void stop() override { state_->stopped = true; }
    std::size_t resultCount() const override { return state_->answer.results.size(); }
    // An index at or past resultCount() makes at() throw std::out_of_range.
    platform::PlistValue result(std::size_t index) const override {
        return state_->answer.results.at(index);
    }

  private:
    struct State {
        FakeMetadataAnswer answer;
        bool stopped = false;  // main thread only
    };

    static void finishAfter(std::shared_ptr<State> state, GatheringFinished finished,
                            std::chrono::milliseconds delay) {
        // The flags are looked at when the block runs, not when it is posted. While held is set
        // the block posts itself again 1 ms later, which leaves the main queue free for other
        // work; with a null held it finishes on the first turn.
        platform::mainQueue().asyncAfter(delay, [state, finished = std::move(finished)] {
            // Ends the chain too: after stop() a held query is not posted again and finished is
            // not called.
            if (state->stopped)
                return;
            if (state->answer.held && *state->answer.held)
                finishAfter(state, finished, std::chrono::milliseconds(1));
            else
                finished();
        });
    }

    std::shared_ptr<State> state_;
};

// Every query made while it lives gives this answer.
class ScopedFakeMetadataAnswer {
  public:
    // Each query gets its own copy of the answer, but the copies share the held pointer, so
    // clearing that one flag releases them together.
    explicit ScopedFakeMetadataAnswer(FakeMetadataAnswer answer)
        : factory_([answer](const platform::MetadataQueryRequest&) {
              return std::make_unique<FakeMetadataQuery>(answer);
          }) {}

  private:
    platform::ScopedMetadataQueryFactory factory_;
};

// One result item with a path and, when given, the other attributes.
inline platform::PlistValue metadataItem(const std::string& path,
                                         std::optional<platform::WallTime> lastUsed = {},
                                         std::vector<platform::WallTime> usedDates = {},
                                         std::optional<std::string> displayName = {}) {
    platform::PlistDictionary item;
    item[std::string(platform::kMDItemPath)] = path;
    if (lastUsed)
        item[std::string(platform::kMDItemLastUsedDate)] = *lastUsed;
    // An empty list leaves the attribute out, so a reader meets a missing key and not an empty
    // array.
    if (!usedDates.empty()) {
        platform::PlistArray dates;
        for (const auto& date : usedDates)
            dates.emplace_back(date);
        item[std::string(platform::kMDItemUsedDates)] = dates;
    }
    if (displayName)
        item[std::string(platform::kMDItemDisplayName)] = *displayName;
    return platform::PlistValue(std::move(item));
}

}  // namespace brivane::testing
