// A row model that keeps its rows itself: a tree of values of one type, each row with a
// stable id, and every change announced as it is made. A view model derives from it and
// says how a value looks in each column.
#pragma once

#include <cassert>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/observe/row_model.h"

namespace brivane::platform {

template <class T>
class TreeModel : public RowModel {
  public:
    int rowCount(RowId parent) const override {
        const auto* list = childList(parent);
        return list != nullptr ? static_cast<int>(list->size()) : 0;
    }
    RowId childRow(RowId parent, int position) const override {
        const auto* list = childList(parent);
        if (list == nullptr || position < 0 || position >= static_cast<int>(list->size())) {
            return kRootRow;
        }
        return (*list)[position];
    }
    RowId parentRow(RowId row) const override {
        const auto found = nodes_.find(row);
        return found != nodes_.end() ? found->second.parent : kRootRow;
    }
    int rowIndex(RowId row) const override {
        const auto found = nodes_.find(row);
        return found != nodes_.end() ? found->second.index : -1;
    }
    RowCell cell(RowId row, int column) const final {
        const auto found = nodes_.find(row);
        return found != nodes_.end() ? describe(found->second.value, column) : RowCell{};
    }
    bool isCheckable(RowId row, int column) const final {
        const auto found = nodes_.find(row);
        return found != nodes_.end() && describesCheckable(found->second.value, column);
    }

    bool contains(RowId row) const { return nodes_.count(row) != 0; }
    // The value of a row that exists.
    const T& value(RowId row) const {
        assert(contains(row));
        return nodes_.at(row).value;
    }
    const std::vector<RowId>& children(RowId parent) const {
        static const std::vector<RowId> none;
        const auto* list = childList(parent);
        return list != nullptr ? *list : none;
    }

    // Inserts the values as children of parent before `position` (clamped to the ends)
    // and returns their ids.
    std::vector<RowId> insert(RowId parent, int position, std::vector<T> values) {
        std::vector<RowId> ids;
        auto* list = childList(parent);
        if (list == nullptr || values.empty()) {
            return ids;
        }
        const int count = static_cast<int>(list->size());
        position = position < 0 ? 0 : (position > count ? count : position);
        const int added = static_cast<int>(values.size());
        beginInsertRows(parent, position, position + added - 1);
        // One table growth for the lot instead of a rehash every few thousand rows.
        nodes_.reserve(nodes_.size() + values.size());
        ids.reserve(values.size());
        int index = position;
        for (auto& value : values) {
            const RowId id = nextId_++;
            nodes_.emplace(id, Node{std::move(value), parent, index++, {}});
            ids.push_back(id);
        }
        list = childList(parent);  // the map may have moved the parent's node
        list->insert(list->begin() + position, ids.begin(), ids.end());
        renumber(*list, position + added);
        endInsertRows();
        return ids;
    }
    RowId append(RowId parent, T value) {
        std::vector<T> values;
        values.push_back(std::move(value));
        const auto ids = insert(parent, rowCount(parent), std::move(values));
        return ids.empty() ? kRootRow : ids.front();
    }

    // Removes `count` children of parent from `first` on, with everything below them.
    void remove(RowId parent, int first, int count = 1) {
        auto* list = childList(parent);
        if (list == nullptr || count <= 0 || first < 0 ||
            first + count > static_cast<int>(list->size())) {
            return;
        }
        beginRemoveRows(parent, first, first + count - 1);
        const std::vector<RowId> removed(list->begin() + first, list->begin() + first + count);
        list->erase(list->begin() + first, list->begin() + first + count);
        renumber(*list, first);
        for (RowId row : removed) {
            erase(row);
        }
        endRemoveRows();
    }

    // Replaces one row's value and announces the change.
    void replace(RowId row, T value) {
        update(row, [&value](T& current) { current = std::move(value); });
    }
    template <class Change>
    void update(RowId row, Change&& change) {
        const auto found = nodes_.find(row);
        if (found == nodes_.end()) {
            return;
        }
        change(found->second.value);
        announceRowsChanged(found->second.parent, found->second.index, found->second.index);
    }

    // Replaces every row at once: one reset, with whatever build() inserts.
    template <class Build>
    void rebuild(Build&& build) {
        beginReset();
        nodes_.clear();
        rootChildren_.clear();
        build();
        endReset();
    }
    void clear() {
        rebuild([] {});
    }

  protected:
    // Changes a row's value without announcing it: only for a value that shows as the old
    // one did (a row that points at an equal value kept elsewhere).
    template <class Change>
    void updateQuietly(RowId row, Change&& change) {
        const auto found = nodes_.find(row);
        if (found != nodes_.end()) {
            change(found->second.value);
        }
    }

    virtual RowCell describe(const T& value, int column) const = 0;
    virtual bool describesCheckable(const T& value, int column) const {
        return describe(value, column).checkable;
    }

  private:
    struct Node {
        T value;
        RowId parent;
        int index;
        std::vector<RowId> children;
    };

    const std::vector<RowId>* childList(RowId parent) const {
        if (parent == kRootRow) {
            return &rootChildren_;
        }
        const auto found = nodes_.find(parent);
        return found != nodes_.end() ? &found->second.children : nullptr;
    }
    std::vector<RowId>* childList(RowId parent) {
        return const_cast<std::vector<RowId>*>(std::as_const(*this).childList(parent));
    }
    void renumber(const std::vector<RowId>& list, int from) {
        for (int i = from; i < static_cast<int>(list.size()); ++i) {
            nodes_.at(list[i]).index = i;
        }
    }
    void erase(RowId row) {
        const auto found = nodes_.find(row);
        if (found == nodes_.end()) {
            return;
        }
        const std::vector<RowId> children = std::move(found->second.children);
        nodes_.erase(found);
        for (RowId child : children) {
            erase(child);
        }
    }

    std::unordered_map<RowId, Node> nodes_;
    std::vector<RowId> rootChildren_;
    RowId nextId_ = 1;
};

}  // namespace brivane::platform
