/*
 * Turns a model's rows into a cross table of summaries and answers queries on it. pivot() numbers
 * the key combinations of the passing rows on both axes, accumulates the rows per pair of
 * combinations, builds a header tree for each axis and merges the accumulated runs into the cells
 * of all ancestor nodes. After that the cells stay as they are: expanding or collapsing only
 * rebuilds an axis's list of lines, and cell() goes from lines to nodes to accumulators. Node 0 of
 * either tree is its root and stands for the whole axis, which is how grand totals and percentages
 * find their values.
 */
#include "platform/grid/data/Pivot.h"

#include <algorithm>
#include <cmath>

namespace platform::grid {

namespace {

// Largest number of key combinations on one axis (4,194,304) for which an array indexed by the
// composite is allocated; above it a hash map is used.
constexpr uint64_t kDenseLeafLimit = uint64_t(1) << 22;
// Counts accumulators, not cells: with 2 data fields, 4,194,304 pairs reach the limit of
// 8,388,608.
constexpr uint64_t kDenseCellLimit = uint64_t(1) << 23;

// These types need add() to be called with its deviation flag set, so pivot() has to know before
// it reads the first row whether one of them is wanted.
bool needsDeviation(PivotSummaryType t)
{
    return t == PivotSummaryType::StdDev || t == PivotSummaryType::StdDevP
        || t == PivotSummaryType::Variance || t == PivotSummaryType::VarianceP;
}

// Per row of the model: its leaf on one axis, or UINT32_MAX when a filter left the row out.
struct AxisKeys
{
    // The three vectors run in parallel, one entry per level with the outermost first.
    std::vector<const KeyIndex *> keys;
    std::vector<bool> descending;
    std::vector<uint64_t> radix; // place value of each level in the composite
    uint64_t product = 1;

    // Packs the row's keys into one mixed-radix number whose numeric order is the display order.
    // With level sizes 3 and 4 the radixes are 4 and 1, so keys 2 and 1 give 2 * 4 + 1 = 9.
    uint64_t composite(uint32_t row) const
    {
        uint64_t c = 0;
        for (size_t l = 0; l < keys.size(); ++l) {
            uint32_t k = keys[l]->rowKeys[row];
            // Mirroring the key makes an ascending sort of composites show this level descending:
            // of 3 keys, key 2 becomes 0 and comes first.
            if (descending[l])
                k = keys[l]->size() - 1 - k;
            c += uint64_t(k) * radix[l];
        }
        return c;
    }
};

} // namespace

// Works in stages that depend on each other: fields per area, filters, composites, leaf cells,
// header trees, roll-up, lines. The result keeps a pointer to the model and reads its columns
// again in summary(), so the model must outlive the result.
PivotResult pivot(const DataModel &model, PivotSpec spec)
{
    // Invisible fields are checked as well, so a bad index throws even if the field would not take
    // part.
    for (const auto &f : spec.fields)
        if (f.column < 0 || f.column >= model.columnCount())
            throw EGridError(QStringLiteral("Column index %1 out of range").arg(f.column));

    PivotResult res;
    res.m_model = &model;
    res.m_spec = std::move(spec);
    const auto &fields = res.m_spec.fields;

    // Returns indexes into the spec's fields, not column indexes. Fields with a negative areaIndex
    // go last and keep their spec order among themselves: areaIndex -1, 1, 0 is arranged as 0, 1,
    // -1.
    auto areaFields = [&](PivotArea area) {
        std::vector<int> out;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].visible && fields[i].area == area)
                out.push_back(int(i));
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            const int x = fields[size_t(a)].areaIndex, y = fields[size_t(b)].areaIndex;
            return (x < 0 ? INT32_MAX : x) < (y < 0 ? INT32_MAX : y);
        });
        return out;
    };
    res.m_axis[0].fields = areaFields(PivotArea::Row);
    res.m_axis[1].fields = areaFields(PivotArea::Column);
    res.m_data = areaFields(PivotArea::Data);

    // Value filters of every visible field, as an allowed flag per key.
    std::vector<std::pair<const KeyIndex *, std::vector<uint8_t>>> filters;
    // Filters apply whatever area the field is in. Comparing per distinct key instead of per row
    // leaves only a table lookup for each row. A list that is set but empty allows no key, so no
    // row passes.
    for (const auto &f : fields) {
        if (!f.visible || !f.shownValues)
            continue;
        const KeyIndex &k = model.column(f.column).keys(false);
        std::vector<uint8_t> allowed(k.size(), 0);
        for (uint32_t key = 0; key < k.size(); ++key)
            for (const Variant &v : *f.shownValues)
                if (compareValues(k.values[key], v) == 0 && k.values[key].isNull() == v.isNull()) {
                    allowed[key] = 1;
                    break;
                }
        filters.emplace_back(&k, std::move(allowed));
    }

    AxisKeys axisKeys[2];
    for (int a = 0; a < 2; ++a) {
        AxisKeys &ak = axisKeys[a];
        const auto &fl = res.m_axis[a].fields;
        for (int fi : fl) {
            ak.keys.push_back(&model.column(fields[size_t(fi)].column).keys(false));
            ak.descending.push_back(fields[size_t(fi)].sortOrder == SortOrder::Descending);
        }
        // Radixes are built from the innermost level outwards. An empty key list counts as size 1,
        // since a factor of 0 would wipe out the product and lead to a division by zero when
        // composites are decoded.
        ak.radix.assign(fl.size(), 1);
        // Shadows the integer product on purpose of the check below: the 64-bit product can wrap
        // around unnoticed, while the double keeps its magnitude.
        double product = 1;
        for (size_t l = fl.size(); l-- > 0;) {
            ak.radix[l] = ak.product;
            product *= std::max<uint32_t>(1, ak.keys[l]->size());
            ak.product *= std::max<uint32_t>(1, ak.keys[l]->size());
        }
        if (product > 9.0e18)
            throw EGridError(QStringLiteral("Too many distinct values in the pivot's fields"));
    }

    const size_t dataCount = res.m_data.size();
    bool withDeviation = false;
    for (int d : res.m_data)
        withDeviation |= needsDeviation(fields[size_t(d)].summaryType);
    // Custom totals count too, because lineType() applies a total's type to whichever data field
    // is asked for, not just to fields that have that type themselves.
    for (int a = 0; a < 2; ++a)
        for (int fi : res.m_axis[a].fields)
            for (auto t : fields[size_t(fi)].customTotals)
                withDeviation |= needsDeviation(t);
    std::vector<const Column *> dataColumns;
    for (int d : res.m_data)
        dataColumns.push_back(&model.column(fields[size_t(d)].column));

    // Each data field read straight from its array (texts through their ascending keys).
    struct DataReader
    {
        const Column *column;
        const double *reals;
        const int64_t *ints;
        const uint32_t *keys;
        bool nulls;
        // The first array present is used; a column that offers none of them is read through
        // numberAt(). For a text column the number is its key, so comparing accumulated numbers
        // compares the texts' order.
        double at(int64_t r) const
        {
            return reals ? reals[r]
                : ints   ? double(ints[r])
                : keys   ? double(keys[r])
                         : column->numberAt(r);
        }
    };
    std::vector<DataReader> readers;
    for (const Column *c : dataColumns)
        readers.push_back({c, c->realData(), c->intData(),
                           c->kind() == ColumnKind::Text ? c->keys(false).rowKeys.data() : nullptr,
                           c->hasNulls()});
    // run must point at dataCount consecutive accumulators, one per data field in m_data order.
    // Nulls are reported separately so that they don't enter as a number.
    auto addRow = [&](Accumulator *run, int64_t r) {
        for (size_t d = 0; d < dataCount; ++d) {
            const DataReader &reader = readers[d];
            if (reader.nulls && reader.column->isNull(r))
                run[d].addNull();
            else
                run[d].add(reader.at(r), withDeviation);
        }
    };
    // A row has to satisfy every filter; without filters all rows pass.
    auto passes = [&](int64_t r) {
        for (const auto &[k, allowed] : filters)
            if (!allowed[k->rowKeys[size_t(r)]])
                return false;
        return true;
    };

    const int64_t rowCount = model.rowCount();
    // A leaf is one combination of keys that occurs on an axis. An axis without fields has
    // composite 0 for every row and so a single leaf.
    std::vector<uint64_t> leafComposite[2]; // per leaf: its composite key
    size_t leaves0 = 1, leaves1 = 1;
    bool denseLeaves = true;
    std::vector<Accumulator> leafCells; // per leaf pair: a run of dataCount accumulators
    std::vector<uint8_t> leafUsed;
    std::unordered_map<uint64_t, size_t> leafSparse;

    const uint64_t product0 = axisKeys[0].product, product1 = axisKeys[1].product;
    // There can't be more row leaves than rows or than key combinations, so a large product0 alone
    // doesn't rule out the direct way. With 1,000,000 combinations, 5,000 rows, product1 = 100 and
    // 2 data fields, 500,000 pairs are within the 4,194,304 allowed.
    const uint64_t rowLeavesBound
        = std::min<uint64_t>(product0, uint64_t(std::max<int64_t>(rowCount, 1)));
    // The order of the tests matters: dataCount > 0 guards the division, and the two leaf limits
    // keep the multiplication within 64 bits.
    const bool direct = dataCount > 0 && product0 <= kDenseLeafLimit && product1 <= kDenseLeafLimit
        && rowLeavesBound * product1 <= kDenseCellLimit / dataCount;
    if (direct) {
        // Few enough key combinations: one pass. A row's row-axis composite finds its leaf in an
        // array indexed by the composite (leaves numbered as they occur); its column composite
        // indexes the leaf's block of accumulators directly.
        std::vector<int32_t> leafOfComposite0(size_t(product0), -1);
        std::vector<Accumulator> cells;
        std::vector<uint8_t> used;
        const size_t block = size_t(product1) * dataCount;
        for (int64_t r = 0; r < rowCount; ++r) {
            if (!filters.empty() && !passes(r))
                continue;
            ++res.m_records;
            // A reference into an array that doesn't grow during the loop, so it stays valid while
            // cells and used are resized.
            int32_t &leaf = leafOfComposite0[size_t(axisKeys[0].composite(uint32_t(r)))];
            if (leaf < 0) {
                leaf = int32_t(leafComposite[0].size());
                leafComposite[0].push_back(axisKeys[0].composite(uint32_t(r)));
                // A new leaf gets room for every column composite at once. This may move the
                // array, which is why the address for addRow() is taken only afterwards.
                cells.resize(cells.size() + block);
                used.resize(used.size() + size_t(product1), 0);
            }
            // Leaf 2 with product1 = 100 and column composite 7 is pair 207; the compaction below
            // splits it again with / and %.
            const size_t pair
                = size_t(leaf) * size_t(product1) + size_t(axisKeys[1].composite(uint32_t(r)));
            used[pair] = 1;
            addRow(&cells[pair * dataCount], r);
        }
        // Column composites that never occur are now squeezed out. 0 first serves as a mark for
        // "occurs" and is then replaced by the leaf number; each entry is visited once, so a real
        // number 0 isn't mistaken for the mark.
        std::vector<int32_t> leafOfComposite1(size_t(product1), -1);
        for (size_t pair = 0; pair < used.size(); ++pair)
            if (used[pair])
                leafOfComposite1[pair % size_t(product1)] = 0;
        for (size_t c = 0; c < leafOfComposite1.size(); ++c)
            if (leafOfComposite1[c] == 0) {
                leafOfComposite1[c] = int32_t(leafComposite[1].size());
                leafComposite[1].push_back(c);
            }
        // With no passing row there are no leaves, but one unused pair is kept so that the later
        // loops and strides work with nonzero sizes.
        leaves0 = std::max<size_t>(1, leafComposite[0].size());
        leaves1 = std::max<size_t>(1, leafComposite[1].size());
        leafCells.resize(leaves0 * leaves1 * dataCount);
        leafUsed.assign(leaves0 * leaves1, 0);
        for (size_t pair = 0; pair < used.size(); ++pair) {
            if (!used[pair])
                continue;
            // If only column composites 7 and 40 occur, leaves1 is 2 and the old pair 207 becomes
            // 2 * 2 + 0 = 4.
            const size_t leafPair = (pair / size_t(product1)) * leaves1
                + size_t(leafOfComposite1[pair % size_t(product1)]);
            leafUsed[leafPair] = 1;
            std::copy_n(&cells[pair * dataCount], dataCount, &leafCells[leafPair * dataCount]);
        }
    } else {
        // Pass 1: each passing row's leaf on both axes, leaves numbered by first appearance.
        std::vector<uint32_t> leafOf[2];
        for (int a = 0; a < 2; ++a)
            leafOf[a].resize(size_t(rowCount));
        {
            std::vector<int32_t> dense[2];
            std::unordered_map<uint64_t, uint32_t> sparse[2];
            for (int a = 0; a < 2; ++a)
                if (axisKeys[a].product <= kDenseLeafLimit)
                    dense[a].assign(size_t(axisKeys[a].product), -1);
            for (int64_t r = 0; r < rowCount; ++r) {
                if (!passes(r)) {
                    // Marks the row as filtered out, so pass 2 needn't test the filters again.
                    leafOf[0][size_t(r)] = leafOf[1][size_t(r)] = UINT32_MAX;
                    continue;
                }
                ++res.m_records;
                for (int a = 0; a < 2; ++a) {
                    const uint64_t c = axisKeys[a].composite(uint32_t(r));
                    uint32_t leaf;
                    // The product is at least 1, so an empty array means that this axis was over
                    // the limit and uses the map.
                    if (!dense[a].empty()) {
                        int32_t &slot = dense[a][size_t(c)];
                        if (slot < 0) {
                            slot = int32_t(leafComposite[a].size());
                            leafComposite[a].push_back(c);
                        }
                        leaf = uint32_t(slot);
                    } else {
                        // The next free leaf number is offered each time but is stored only if the
                        // composite is new.
                        auto [it, inserted]
                            = sparse[a].try_emplace(c, uint32_t(leafComposite[a].size()));
                        if (inserted)
                            leafComposite[a].push_back(c);
                        leaf = it->second;
                    }
                    leafOf[a][size_t(r)] = leaf;
                }
            }
        }

        leaves0 = std::max<size_t>(1, leafComposite[0].size());
        leaves1 = std::max<size_t>(1, leafComposite[1].size());
        // Decided anew from the leaves that really occur, which can be far fewer than the key
        // products suggest.
        denseLeaves
            = uint64_t(leaves0) * leaves1 * std::max<size_t>(1, dataCount) <= kDenseCellLimit;
        if (denseLeaves) {
            leafCells.resize(leaves0 * leaves1 * dataCount);
            leafUsed.assign(leaves0 * leaves1, 0);
        }
        // Finds or creates the run of a leaf pair. The pointer holds only until the next call,
        // since adding a sparse run can move leafCells; the loop below uses it at once.
        auto leafRun = [&](uint32_t l0, uint32_t l1) -> Accumulator * {
            const uint64_t pair = uint64_t(l0) * leaves1 + l1;
            if (denseLeaves) {
                leafUsed[size_t(pair)] = 1;
                return &leafCells[size_t(pair) * dataCount];
            }
            auto [it, inserted] = leafSparse.try_emplace(pair, leafCells.size());
            if (inserted)
                leafCells.resize(leafCells.size() + dataCount);
            return &leafCells[it->second];
        };
        for (int64_t r = 0; r < rowCount; ++r) {
            const uint32_t l0 = leafOf[0][size_t(r)];
            // The leaves from pass 1 are enough for the header trees, and with no cells marked as
            // used the roll-up has nothing to do.
            if (dataCount == 0)
                break; // headers only
            if (l0 == UINT32_MAX)
                continue;
            Accumulator *run = leafRun(l0, leafOf[1][size_t(r)]);
            addRow(run, r);
        }
    }

    // Header trees from the leaves in composite (= display) order; each leaf maps to its node.
    std::vector<int> leafNode[2];
    for (int a = 0; a < 2; ++a) {
        auto &ax = res.m_axis[a];
        const AxisKeys &ak = axisKeys[a];
        const auto &comp = leafComposite[a];
        std::vector<uint32_t> order(comp.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorting the numeric composites is all the ordering the headers need, because composite()
        // already accounts for level order and descending fields.
        std::sort(order.begin(), order.end(),
                  [&](uint32_t x, uint32_t y) { return comp[x] < comp[y]; });
        // The root exists even without rows or fields, so node 0 can always be asked for.
        ax.nodes.push_back(PivotNode {});
        leafNode[a].assign(comp.size(), 0);
        const size_t levels = ak.keys.size();
        // The node last opened at each level and its digit, that is, the path to the current leaf.
        std::vector<int> open(levels, -1);
        std::vector<uint32_t> openKey(levels, UINT32_MAX);
        for (uint32_t leaf : order) {
            bool changed = false;
            for (size_t l = 0; l < levels; ++l) {
                // Reverses composite(): with sizes 3 and 4 and radixes 4 and 1, composite 9 gives
                // 9 / 4 % 3 = 2 and 9 / 1 % 4 = 1.
                uint32_t k = uint32_t(comp[leaf] / ak.radix[l]
                                      % std::max<uint32_t>(1, ak.keys[l]->size()));
                // Once an outer level differs, all deeper levels get new nodes even if their digit
                // repeats. After leaf (0, 1), leaf (1, 1) opens a new node at both levels.
                if (!changed && open[l] >= 0 && openKey[l] == k)
                    continue;
                changed = true;
                PivotNode n;
                n.level = int(l);
                n.parent = l == 0 ? 0 : open[l - 1];
                // k is a display position, so a descending level is mirrored back to reach the
                // value: position 0 of 3 is key 2.
                n.value = ak.keys[l]->values[ak.descending[l] ? ak.keys[l]->size() - 1 - k : k];
                // Nodes refer to each other by index, as the vector may move its elements while it
                // grows.
                const int index = int(ax.nodes.size());
                ax.nodes[size_t(n.parent)].children.push_back(index);
                ax.nodes.push_back(std::move(n));
                open[l] = index;
                openKey[l] = k;
            }
            // Without fields on the axis, all rows belong to the root.
            leafNode[a][leaf] = levels == 0 ? 0 : open[levels - 1];
        }
    }

    // Roll up into every (row node, column node) pair: each leaf cell adds to all its ancestors.
    const size_t nodes0 = res.m_axis[0].nodes.size(), nodes1 = res.m_axis[1].nodes.size();
    // Measured again because the trees have inner nodes and a root besides the leaves, so dense
    // leaf cells don't imply dense result cells.
    res.m_dense = uint64_t(nodes0) * nodes1 * std::max<size_t>(1, dataCount) <= kDenseCellLimit;
    if (res.m_dense) {
        res.m_cells.resize(nodes0 * nodes1 * dataCount);
        // -1 means that no row fell into the pair, which lets queries tell an empty cell from one
        // whose sum is 0.
        res.m_cellIndex.assign(nodes0 * nodes1, -1);
    }
    // The chain includes the node itself and ends after the root, whose parent must therefore be
    // negative.
    auto ancestors = [&](int a, int node) {
        std::vector<int> chain;
        for (int n = node; n >= 0; n = res.m_axis[a].nodes[size_t(n)].parent)
            chain.push_back(n);
        return chain;
    };
    std::vector<std::vector<int>> chains[2];
    for (int a = 0; a < 2; ++a) {
        const size_t leaves = a == 0 ? leaves0 : leaves1;
        chains[a].resize(leaves);
        // leafNode is empty when no row passed, while the leaf count is still 1; the root stands
        // in.
        for (size_t l = 0; l < leaves; ++l)
            chains[a][l] = ancestors(a, leafNode[a].empty() ? 0 : leafNode[a][l]);
    }
    // Merges one leaf run into every pair of a row ancestor and a column ancestor. A leaf under
    // two row levels and one column level reaches 3 * 2 = 6 cells, the grand total among them.
    // Each leaf is merged directly, not by way of its parent's cell, so nothing is counted twice.
    auto rollup = [&](uint32_t l0, uint32_t l1, const Accumulator *run) {
        for (int n0 : chains[0][l0])
            for (int n1 : chains[1][l1]) {
                const uint64_t pair = uint64_t(n0) * nodes1 + uint64_t(n1);
                size_t start;
                if (res.m_dense) {
                    int64_t &idx = res.m_cellIndex[size_t(pair)];
                    if (idx < 0)
                        idx = int64_t(pair * dataCount);
                    start = size_t(idx);
                } else {
                    // The map holds start positions, not pointers, because m_cells moves as it
                    // grows.
                    auto [it, inserted] = res.m_sparse.try_emplace(pair, res.m_cells.size());
                    if (inserted)
                        res.m_cells.resize(res.m_cells.size() + dataCount);
                    start = it->second;
                }
                for (size_t d = 0; d < dataCount; ++d)
                    res.m_cells[start + d].merge(run[d]);
            }
    };
    if (denseLeaves) {
        for (uint32_t l0 = 0; l0 < leaves0; ++l0)
            for (uint32_t l1 = 0; l1 < leaves1; ++l1)
                if (leafUsed[size_t(uint64_t(l0) * leaves1 + l1)])
                    rollup(l0, l1, &leafCells[(size_t(l0) * leaves1 + l1) * dataCount]);
    } else {
        // Splits the pair number that leafRun() formed with the same leaves1.
        for (const auto &[pair, start] : leafSparse)
            rollup(uint32_t(pair / leaves1), uint32_t(pair % leaves1), &leafCells[start]);
    }

    res.buildLines(0);
    res.buildLines(1);
    return res;
}

// Rebuilds the visible lines of one axis from its tree and the nodes' expanded flags. Node indexes
// stay valid across a rebuild, but line indexes taken earlier may then mean other lines.
void PivotResult::buildLines(int a)
{
    Axis &ax = m_axis[a];
    ax.lines.clear();
    const int levels = int(ax.fields.size());
    auto visit = [&](auto &&self, int index) -> void {
        const PivotNode &n = ax.nodes[size_t(index)];
        // A collapsed group is shown as one value line, as an innermost node is. An expanded group
        // gets no value line: its children come first, then its totals, if any.
        if (n.level == levels - 1 || !n.expanded || n.children.empty()) {
            ax.lines.push_back({PivotLineKind::Value, index, n.level});
            return;
        }
        for (int c : n.children)
            self(self, c);
        const PivotField &f = m_spec.fields[size_t(ax.fields[size_t(n.level)])];
        if (f.totals == TotalsVisibility::Automatic)
            ax.lines.push_back({PivotLineKind::Total, index, n.level});
        else if (f.totals == TotalsVisibility::Custom)
            for (PivotSummaryType t : f.customTotals)
                ax.lines.push_back({PivotLineKind::Total, index, n.level, t, false});
    };
    // Starts below the root, which appears only as the grand total line.
    for (int c : ax.nodes[0].children)
        visit(visit, c);
    const bool grand = a == 0 ? m_spec.rowGrandTotals : m_spec.columnGrandTotals;
    // An axis without fields always gets this line, since it would otherwise have none and the
    // other axis's values could not be shown.
    if (grand || levels == 0)
        ax.lines.push_back({PivotLineKind::GrandTotal, 0, -1});
}

// Lists the node's key values from the outermost level inwards. The walk stops before the root,
// which has no key, so node 0 gives an empty path.
std::vector<Variant> PivotResult::path(PivotAxis axis, int node) const
{
    std::vector<Variant> out;
    const auto &nodes = m_axis[int(axis)].nodes;
    for (int n = node; n > 0; n = nodes[size_t(n)].parent)
        out.insert(out.begin(), nodes[size_t(n)].value);
    return out;
}

// No cell is recalculated, because pivot() filled the cells of all nodes whatever their state. An
// index outside the tree throws std::out_of_range.
void PivotResult::setExpanded(PivotAxis axis, int node, bool expanded)
{
    m_axis[int(axis)].nodes.at(size_t(node)).expanded = expanded;
    buildLines(int(axis));
}

void PivotResult::expandAll(bool expanded)
{
    for (int a = 0; a < 2; ++a) {
        for (auto &n : m_axis[a].nodes)
            n.expanded = expanded;
        buildLines(a);
    }
}

// Returns the run of accumulators for a pair of nodes, to be indexed by data field, or nullptr if
// no row fell into the pair. The pair number must be formed as in pivot()'s roll-up.
const Accumulator *PivotResult::cellAccumulators(int rowNode, int columnNode) const
{
    const uint64_t pair = uint64_t(rowNode) * m_axis[1].nodes.size() + uint64_t(columnNode);
    if (m_dense) {
        const int64_t idx = m_cellIndex.at(size_t(pair));
        return idx < 0 ? nullptr : &m_cells[size_t(idx)];
    }
    auto it = m_sparse.find(pair);
    return it == m_sparse.end() ? nullptr : &m_cells[it->second];
}

// Summarises a pair of nodes, visible or not, from its own merged accumulators rather than from
// its children's results. Null means there were no rows, or a custom type without a customSummary
// function.
Variant PivotResult::summary(int rowNode, int columnNode, int dataField,
                             PivotSummaryType type) const
{
    const Accumulator *run = cellAccumulators(rowNode, columnNode);
    if (!run)
        return Variant::null();
    const Column &column
        = m_model->column(m_spec.fields[size_t(m_data.at(size_t(dataField)))].column);
    if (type != PivotSummaryType::Custom)
        return summarize(run[dataField], type, column);
    if (!m_spec.customSummary)
        return Variant::null();
    // The custom function gets the Sum of every data field in this cell, whatever their own types,
    // so it can combine fields; dataField tells it which one is being asked for.
    std::vector<Variant> sums;
    for (size_t d = 0; d < m_data.size(); ++d)
        sums.push_back(summarize(run[d], PivotSummaryType::Sum,
                                 m_model->column(m_spec.fields[size_t(m_data[d])].column)));
    return m_spec.customSummary(sums, dataField);
}

// A custom total's type overrides the field's own, and the row wins where two custom totals cross:
// a Max row total over a Min column total shows Max. Other lines use the data field's type.
PivotSummaryType PivotResult::lineType(const PivotLine &row, const PivotLine &column,
                                       int dataField) const
{
    if (row.kind == PivotLineKind::Total && !row.automaticTotal)
        return row.totalType;
    if (column.kind == PivotLineKind::Total && !column.automaticTotal)
        return column.totalType;
    return m_spec.fields[size_t(m_data.at(size_t(dataField)))].summaryType;
}

// Takes line indexes as currently shown, turns them into nodes and applies the field's variation.
// Every value that a variation compares is summarised with the same type as the cell itself.
Variant PivotResult::cell(int rowLine, int columnLine, int dataField) const
{
    const PivotLine &row = m_axis[0].lines.at(size_t(rowLine));
    const PivotLine &col = m_axis[1].lines.at(size_t(columnLine));
    const PivotSummaryType type = lineType(row, col, dataField);
    const Variant v = summary(row.node, col.node, dataField, type);
    const PivotField &f = m_spec.fields[size_t(m_data.at(size_t(dataField)))];
    if (f.variation == SummaryVariation::None)
        return v;
    // A variation needs a number to calculate with; date-times take part through their numeric
    // value.
    if (v.isNull() || !(v.isNumeric() || v.isDateTime()))
        return Variant::null();
    const double x = v.isDateTime() ? v.dateTimeValue() : v.toDouble();
    // 30 of a whole of 120 gives 25. A missing or zero whole gives Null instead of a division by
    // zero.
    auto ratio = [&](const Variant &whole) -> Variant {
        if (whole.isNull())
            return Variant::null();
        const double w = whole.isDateTime() ? whole.dateTimeValue() : whole.toDouble();
        return w == 0 ? Variant::null() : Variant(x / w * 100.0);
    };
    switch (f.variation) {
    // Row node 0 covers all rows, so the whole is available even when the grand total line is
    // switched off.
    case SummaryVariation::PercentOfColumn:
        return ratio(summary(0, col.node, dataField, type));
    case SummaryVariation::PercentOfRow:
        return ratio(summary(row.node, 0, dataField, type));
    case SummaryVariation::Absolute:
    case SummaryVariation::Percent: {
        // Against the previous value of the same column field under the same parent.
        if (col.kind != PivotLineKind::Value || col.node == 0)
            return Variant::null();
        const PivotNode &n = m_axis[1].nodes[size_t(col.node)];
        const auto &siblings = m_axis[1].nodes[size_t(n.parent)].children;
        // Siblings are in display order, so in a descending field the previous value is the larger
        // key. Reading by node also works when that sibling is expanded and has no line of its
        // own.
        const auto it = std::find(siblings.begin(), siblings.end(), col.node);
        if (it == siblings.begin())
            return Variant::null();
        // Only the direct neighbour counts: if it has no rows here the result is Null, and no
        // earlier sibling is tried.
        const Variant prev = summary(row.node, *(it - 1), dataField, type);
        if (prev.isNull())
            return Variant::null();
        const double p = prev.isDateTime() ? prev.dateTimeValue() : prev.toDouble();
        if (f.variation == SummaryVariation::Absolute)
            return Variant(x - p);
        // Dividing by the absolute value keeps the sign of the change: from -50 to -25 is 25 / 50
        // * 100 = 50, a rise.
        return p == 0 ? Variant::null() : Variant((x - p) / std::fabs(p) * 100.0);
    }
    case SummaryVariation::None:
        break;
    }
    return v;
}

} // namespace platform::grid
