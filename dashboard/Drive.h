#pragma once
// A logged drive played back: every reply of a trace (.alt) or reply log
// (.alb) that made a row of values or carried trouble codes, decoded as the
// live run decoded it, in log order, with a series per value over the whole
// drive.  A trace recorded with its CSV beside it (NAME.alt and NAME.csv, as
// the dashboard records them) plays on the CSV's clock: each row of values
// stands at the seconds its CSV row gives, a row of codes alone at the row
// before it.  Without such a CSV the time line counts the log's entries.
//
// Memory: a reply keeps its place on the time line, its mode, message and
// flags and its data bytes (in one arena), some 32 bytes and its data, however
// many values the profile has; its values are decoded again when a row is
// asked for (a few microseconds).  A value's series holds a number per row
// (8 bytes), made the first time a plot or view asks for it.  The values and
// codes the drive was read with must outlive it.

#include "Board.h"
#include "LogDecode.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

class TDrive;

// A drive's rows as a sequence: each row decoded from its reply when asked
// for, and given by value (a const reference bound to it keeps it).
class TDriveRows {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TDecodedRow;
        using difference_type = std::ptrdiff_t;
        using reference = TDecodedRow;
        using pointer = void;
        iterator() = default;
        iterator(const TDrive *drive, std::size_t k) : Drive(drive), K(k) {}
        TDecodedRow operator*() const;
        iterator &operator++() { ++K; return *this; }
        iterator operator++(int) { iterator was = *this; ++K; return was; }
        bool operator==(const iterator &o) const { return K == o.K; }
        bool operator!=(const iterator &o) const { return K != o.K; }
    private:
        const TDrive *Drive = nullptr;
        std::size_t K = 0;
    };
    using value_type = TDecodedRow;
    using size_type = std::size_t;
    using const_iterator = iterator;

    explicit TDriveRows(const TDrive &drive) : Drive(&drive) {}
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    TDecodedRow operator[](std::size_t k) const;
    // Throws std::out_of_range past the end.
    TDecodedRow at(std::size_t k) const;
    TDecodedRow front() const { return (*this)[0]; }
    TDecodedRow back() const { return (*this)[size() - 1]; }
    iterator begin() const { return {Drive, 0}; }
    iterator end() const { return {Drive, size()}; }

private:
    const TDrive *Drive;
};

class TDrive {
public:
    // How far reading has come, in bytes of the file; false stops it.
    using TProgress = std::function<bool(uint64_t done, uint64_t total)>;

    // Reads the log at `path` to its end or its damage (a reply of another
    // length than `lengths` states is damage too), telling `progress` now
    // and then.  Throws ETraceOpen (no log to read), EDriveRefused (a log
    // that cannot give these values and codes), EDriveCancelled (`progress`
    // said stop) or std::system_error (a read that failed).
    TDrive(const std::string &path, const TValues &values, const TCodes &codes, TFraming framing,
           const TReplyLengths &lengths = {}, const TProgress &progress = {});

    TDriveRows Rows() const { return TDriveRows(*this); }
    std::size_t Size() const { return Store->Rows.size(); }
    // Row `row` decoded from its reply (`row` below Size()).
    TDecodedRow Row(std::size_t row) const;
    // Where row `row` stands on the time line (`row` below Size()).
    double At(std::size_t row) const { return (*Times)[row]; }
    // A series per value; each made from the replies the first time it is asked for.
    const std::vector<TSeries> &Series() const { return Plots; }
    const TLogSummary &Summary() const { return Sum; }
    // Where the time line ends (the last entry's place; 0 when empty).
    double End() const { return Times->empty() ? 0 : Times->back(); }
    // The time line is in seconds from the recording's start (else entries).
    bool Timed() const { return Clocked; }
    // The log's entry (from 0) that row `row` came from.
    std::size_t Entry(std::size_t row) const { return static_cast<std::size_t>(Store->Rows.at(row).Entry); }

    // The row at or before place `x` on the time line (the first when x
    // lies before it); none when the drive is empty.
    std::optional<std::size_t> RowAt(double x) const;

    // `board` as it stands after row `row`: the rows up to it fed in order,
    // `board` taken as standing after row `from` (none: empty) so that a
    // step forward feeds one row only.  A step back (or a long way forward)
    // starts from the nearest board kept: one every 4096 rows (made while the
    // drive is read, its rows decoded then anyway), and one every 64 rows of
    // the stretch stepped in last, so that stepping back costs about what
    // stepping forward does.
    void Advance(TBoard &board, std::optional<std::size_t> from, std::size_t row) const;

private:
    // What a reply keeps: what cannot be had again cheaply from its bytes.
    struct TStoredRow {
        uint64_t Entry = 0;
        uint64_t Offset = 0;   // its data in the arena
        uint16_t Length = 0;
        uint8_t Mode = 0;
        uint8_t Message = 0;
        bool HasMessage = false, HasValues = false, HasCodes = false;
    };
    struct TStore {
        const TValues *Named = nullptr;
        std::vector<TStoredRow> Rows;
        std::vector<uint8_t> Arena;
        // The values each kind of reply (its mode and message) carries.
        std::unordered_map<uint32_t, std::vector<uint32_t>> Matching;
        static uint32_t Kind(const TStoredRow &r) { return r.Mode << 9 | (r.HasMessage ? 1u << 8 : 0u) | r.Message; }
        std::span<const uint8_t> Data(const TStoredRow &r) const { return {Arena.data() + r.Offset, r.Length}; }
        std::vector<double> Column(std::size_t index) const;
    };

    static std::optional<std::vector<double>> CsvTimesOf(const std::string &csvPath, const TValues &values,
                                                         const TCodes &codes);

    std::shared_ptr<TStore> Store;
    std::shared_ptr<std::vector<double>> Times;   // each row's place, shared with the series
    bool Clocked = false;
    static constexpr std::size_t CoarseStep = 4096, FineStep = 64;
    // Boards standing before rows k * CoarseStep; and before each FineStep-th
    // row of the coarse stretch FineBlock.
    mutable std::vector<TBoard> Coarse;
    mutable std::vector<TBoard> Fine;
    mutable std::size_t FineBlock = SIZE_MAX;
    std::size_t ValueCount = 0;
    const TCodes *Troubles = nullptr;
    std::vector<TSeries> Plots;
    TLogSummary Sum;
};

// The time column of a CSV the dashboard recorded beside a trace, in
// seconds, one per row; none when there is no such file, or when its heading
// is not `heading` or its rows are not `rows` (it is another drive's, or was
// cut short), so that no row is put at a time it did not come.
std::optional<std::vector<double>> ReadCsvTimes(const std::string &path, const std::string &heading, std::size_t rows);

// "m:ss", "h:mm:ss" or seconds alone, each with a fraction or not ("2:37",
// "2:37.5", "1:02:37", "157"): seconds; none for any other text.
std::optional<double> ParseClock(std::string_view text);
// Seconds as "m:ss" (or "h:mm:ss"), with `decimals` places of a second.
std::string ClockText(double seconds, int decimals = 0);

class EDriveCancelled : public std::runtime_error {
public:
    EDriveCancelled() : std::runtime_error("reading the drive was cancelled") {}
};

class EDriveRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
