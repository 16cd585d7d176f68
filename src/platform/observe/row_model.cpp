/*
 * Carries the announcements between a row model and its listeners and, once auditing is on, holds
 * them against a remembered copy of the structure. A begin call records the range and signals
 * before the change; the matching end call brings the copy up to date and signals after it. A
 * reset silences the calls made inside it and retakes the copy when it closes. Faults are
 * collected rather than stopping the change, and the consistency check reports them together with
 * what a walk over the live structure finds.
 */
#include "platform/observe/row_model.h"

#include <functional>
#include <string>
#include <unordered_set>

namespace brivane::platform {

namespace {

std::string rangeText(const RowRange& range) {
    return "under row " + std::to_string(range.parent) + " at " + std::to_string(range.first) +
           ".." + std::to_string(range.last);
}

}  // namespace

void RowModel::note(std::string fault) const {
    faults_.push_back(std::move(fault));
}

// Both ends are inclusive, so with 2 known rows the range 0..1 passes and 0..2 is noted as a
// fault.
bool RowModel::rangeWithin(const RowRange& range, int count, const char* what) const {
    if (range.first < 0 || range.last < range.first || range.last >= count) {
        note(std::string(what) + " " + rangeText(range) + " outside the " + std::to_string(count) +
             " rows known there");
        return false;
    }
    return true;
}

// Records the parent's children and everything below them. A childless row gets an entry too, an
// empty one, so a missing entry means the row itself is unknown, not that it is a leaf.
void RowModel::snapshot(RowId parent) {
    auto& children = known_[parent];
    children.clear();
    const int count = rowCount(parent);
    for (int i = 0; i < count; ++i) {
        children.push_back(childRow(parent, i));
    }
    // Copied: the recursion adds entries to the map and may move this vector.
    const std::vector<RowId> rows = children;
    for (RowId row : rows) {
        snapshot(row);
    }
}

void RowModel::dropSnapshot(RowId row) {
    const auto found = known_.find(row);
    if (found == known_.end()) {
        return;
    }
    // The child ids are moved out before the entry is erased, since erasing destroys the vector
    // and the recursion still needs them.
    const std::vector<RowId> children = std::move(found->second);
    known_.erase(found);
    for (RowId child : children) {
        dropSnapshot(child);
    }
}

void RowModel::enableAudit() {
    audit_ = true;
    known_.clear();
    snapshot(kRootRow);
}

void RowModel::beginInsertRows(RowId parent, int first, int last) {
    // Inside a reset the call leaves no trace, and its end call returns early in the same way; the
    // reset's own signals cover the change.
    if (isResetting()) {
        return;
    }
    if (pending_ != Pending::none) {
        note("insertion begun " + rangeText({parent, first, last}) + " inside another change");
    }
    pending_ = Pending::insert;
    // Kept until the end call, which takes no arguments and works from this range.
    pendingRange_ = {parent, first, last};
    // A first position equal to the known count is an append: with 3 known rows, 3 passes and 4 is
    // noted. The signal goes out even after a fault.
    if (audit_) {
        const auto known = known_.find(parent);
        if (known == known_.end()) {
            note("insertion " + rangeText(pendingRange_) + " under an unknown row");
        } else if (first < 0 || last < first || first > static_cast<int>(known->second.size())) {
            note("insertion " + rangeText(pendingRange_) + " past the " +
                 std::to_string(known->second.size()) + " rows known there");
        }
    }
    rowsAboutToBeInserted.send(pendingRange_);
}

void RowModel::endInsertRows() {
    if (isResetting()) {
        return;
    }
    if (pending_ != Pending::insert) {
        note("insertion ended without its beginning");
        return;
    }
    // Cleared before the final signal, so a listener that starts another change from its slot is
    // not noted as nesting.
    pending_ = Pending::none;
    const RowRange range = pendingRange_;
    if (audit_) {
        const auto known = known_.find(range.parent);
        // A range already noted as wrong at the beginning must not reach the vector insert below,
        // where its offset would be out of bounds.
        if (known != known_.end() && range.first >= 0 && range.last >= range.first &&
            range.first <= static_cast<int>(known->second.size())) {
            std::vector<RowId> added;
            for (int i = range.first; i <= range.last; ++i) {
                // Read from the model after the change, so the subclass must have the new rows in
                // place before it ends the insertion.
                added.push_back(childRow(range.parent, i));
            }
            auto& children = known_[range.parent];
            children.insert(children.begin() + range.first, added.begin(), added.end());
            for (RowId row : added) {
                snapshot(row);
            }
        }
    }
    rowsInserted.send(range);
}

void RowModel::beginRemoveRows(RowId parent, int first, int last) {
    if (isResetting()) {
        return;
    }
    if (pending_ != Pending::none) {
        note("removal begun " + rangeText({parent, first, last}) + " inside another change");
    }
    pending_ = Pending::remove;
    pendingRange_ = {parent, first, last};
    if (audit_) {
        const auto known = known_.find(parent);
        if (known == known_.end()) {
            note("removal " + rangeText(pendingRange_) + " under an unknown row");
        } else {
            rangeWithin(pendingRange_, static_cast<int>(known->second.size()), "removal");
        }
    }
    rowsAboutToBeRemoved.send(pendingRange_);
}

void RowModel::endRemoveRows() {
    if (isResetting()) {
        return;
    }
    if (pending_ != Pending::remove) {
        note("removal ended without its beginning");
        return;
    }
    pending_ = Pending::none;
    const RowRange range = pendingRange_;
    if (audit_) {
        const auto known = known_.find(range.parent);
        if (known != known_.end() && range.first >= 0 && range.last >= range.first &&
            range.last < static_cast<int>(known->second.size())) {
            auto& children = known->second;
            // The ids are copied before the erase because the subtrees are dropped afterwards by
            // id. Removing 1..2 from four children takes offsets 1 up to but not including 3 and
            // leaves the first and last.
            const std::vector<RowId> removed(children.begin() + range.first,
                                             children.begin() + range.last + 1);
            children.erase(children.begin() + range.first, children.begin() + range.last + 1);
            for (RowId row : removed) {
                dropSnapshot(row);
            }
        }
    }
    rowsRemoved.send(range);
}

void RowModel::announceRowsChanged(RowId parent, int first, int last) {
    if (isResetting()) {
        return;
    }
    const RowRange range{parent, first, last};
    if (pending_ != Pending::none) {
        note("change " + rangeText(range) + " announced inside an insertion or removal");
    }
    // Only the range is checked. The remembered ids stay as they are, since a changed row keeps
    // its id and place.
    if (audit_) {
        const auto known = known_.find(parent);
        if (known == known_.end()) {
            note("change " + rangeText(range) + " under an unknown row");
        } else {
            rangeWithin(range, static_cast<int>(known->second.size()), "change");
        }
    }
    rowsChanged.send(range);
}

void RowModel::beginReset() {
    // Resets may nest: only the outermost pair signals, so listeners see one reset however deep
    // the calls go.
    if (resetDepth_++ == 0) {
        if (pending_ != Pending::none) {
            note("reset begun inside an insertion or removal");
            // The interrupted change is abandoned. Its end call does nothing while the reset lasts
            // and is noted as unmatched if it comes later.
            pending_ = Pending::none;
        }
        aboutToReset.send();
    }
}

void RowModel::endReset() {
    if (resetDepth_ == 0) {
        note("reset ended without its beginning");
        return;
    }
    if (--resetDepth_ == 0) {
        // Retaken before the signal, so changes a listener makes in response are checked against
        // the new rows.
        if (audit_) {
            known_.clear();
            snapshot(kRootRow);
        }
        didReset.send();
    }
}

std::string RowModel::checkConsistency() const {
    // Works on a copy, so repeated checks do not pile up their own findings, while faults noted
    // earlier appear in each later report.
    std::vector<std::string> faults = faults_;
    if (pending_ != Pending::none) {
        faults.push_back("a change was begun and not ended");
    }
    if (resetDepth_ != 0) {
        faults.push_back("a reset was begun and not ended");
    }
    std::unordered_set<RowId> seen;
    std::size_t visited = 0;
    const std::function<void(RowId)> walk = [&](RowId parent) {
        const int count = rowCount(parent);
        if (count < 0) {
            faults.push_back("row " + std::to_string(parent) + " has a negative row count");
            return;
        }
        // Probes one position past either end, where the model must answer with the root id.
        if (childRow(parent, count) != kRootRow || childRow(parent, -1) != kRootRow) {
            faults.push_back("row " + std::to_string(parent) + " names a child outside its range");
        }
        std::vector<RowId> children;
        for (int i = 0; i < count; ++i) {
            const RowId child = childRow(parent, i);
            const std::string where = "row " + std::to_string(child) + " (position " +
                                      std::to_string(i) + " under " + std::to_string(parent) + ")";
            if (child == kRootRow) {
                faults.push_back("position " + std::to_string(i) + " under " +
                                 std::to_string(parent) + " has no row");
                continue;
            }
            // Rows seen before are not walked again, which also keeps a cycle in the child links
            // from recursing forever.
            if (!seen.insert(child).second) {
                faults.push_back(where + " appears twice");
                continue;
            }
            if (parentRow(child) != parent) {
                faults.push_back(where + " names " + std::to_string(parentRow(child)) +
                                 " as its parent");
            }
            if (rowIndex(child) != i) {
                faults.push_back(where + " says it is at " + std::to_string(rowIndex(child)));
            }
            children.push_back(child);
        }
        // Counts the root as well, to match the remembered map, which has one entry for each known
        // parent, leaves included.
        ++visited;
        if (audit_) {
            const auto known = known_.find(parent);
            if (known == known_.end()) {
                faults.push_back("row " + std::to_string(parent) + " was never announced");
            } else if (known->second != children) {
                faults.push_back("the rows under " + std::to_string(parent) + " (" +
                                 std::to_string(children.size()) +
                                 ") differ from what was announced (" +
                                 std::to_string(known->second.size()) + ")");
            }
        }
        for (RowId child : children) {
            walk(child);
        }
    };
    walk(kRootRow);
    // With three remembered leaves the map holds 4 entries. If the model now shows two of them, 3
    // are visited and one row is reported as gone.
    if (audit_ && known_.size() > visited) {
        faults.push_back(std::to_string(known_.size() - visited) +
                         " announced rows are gone without a removal");
    }
    std::string text;
    for (const auto& fault : faults) {
        text += fault + "\n";
    }
    return text;
}

}  // namespace brivane::platform
