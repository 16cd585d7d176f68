// A row model of one flat list of values, addressed by position: the tree model with
// top-level rows only.
#pragma once

#include <utility>
#include <vector>

#include "platform/observe/tree_model.h"

namespace brivane::platform {

template <class T>
class ListModel : public TreeModel<T> {
    using Tree = TreeModel<T>;

  public:
    int size() const { return Tree::rowCount(kRootRow); }
    const T& at(int position) const { return Tree::value(Tree::childRow(kRootRow, position)); }
    RowId idAt(int position) const { return Tree::childRow(kRootRow, position); }

    void insertAt(int position, std::vector<T> values) {
        Tree::insert(kRootRow, position, std::move(values));
    }
    void append(T value) { Tree::append(kRootRow, std::move(value)); }
    void removeAt(int first, int count = 1) { Tree::remove(kRootRow, first, count); }
    void replaceAt(int position, T value) {
        Tree::replace(Tree::childRow(kRootRow, position), std::move(value));
    }
    // Every row replaced by `values`, as one reset.
    void assign(std::vector<T> values) {
        Tree::rebuild([&] { Tree::insert(kRootRow, 0, std::move(values)); });
    }
};

}  // namespace brivane::platform
