#pragma once
// The state the tiles and the codes show: per value the last number (or
// none, when the last reply that carried the value gave no number), the
// lowest and the highest since the start, as a live view keeps them
// (TValueTrack), and how old each is (TValueAges); which trouble codes are
// set and when each was first seen.

#include "DecodedRow.h"
#include "LinkHealth.h"
#include "Series.h"
#include "ValueOutput.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

class TBoard {
public:
    using TTile = TValueTrack;

    // `codes` must outlive the board.
    explicit TBoard(std::size_t values = 0, const TCodes *codes = nullptr);
    void Reset();
    void Add(const TDecodedRow &row);

    const std::vector<TTile> &Tiles() const { return Items; }
    const TCodeTrack &Codes() const { return CodeState; }
    // A reply carrying trouble code bits has come: no code set then means none is.
    bool CodesRead() const { return CodesSeen; }
    // When each value last came, on the rows' time line.
    const TValueAges &Ages() const { return Age; }
    std::size_t Rows() const { return Count; }
    // Where the last row stood (0 before the first).
    double LastAt() const { return Last; }

private:
    std::vector<TTile> Items;
    const TCodes *Troubles;
    TCodeTrack CodeState;
    TValueAges Age;
    std::size_t Count = 0;
    double Last = 0;
    bool CodesSeen = false;
};

// A live session: the board and a bounded series per value for the plots.
class TSession {
public:
    explicit TSession(std::size_t values, const TCodes *codes = nullptr,
                      std::size_t exactLimit = TSeries::DefaultExact, std::size_t bucketLimit = TSeries::DefaultBuckets);
    void Reset();
    void Add(const TDecodedRow &row);

    const TBoard &Board() const { return State; }
    const std::vector<TSeries> &Series() const { return Plots; }

private:
    TBoard State;
    std::vector<TSeries> Plots;
    std::size_t ExactLimit, BucketLimit;
};

// The lowest and highest number the formula of value `index` gives over
// every raw number its bytes can hold (a byte 0-255, a word 0-65535, a bit
// 0-1); none when it gives no number at all.
std::optional<std::pair<double, double>> FormulaRange(const TValues &values, std::size_t index);
