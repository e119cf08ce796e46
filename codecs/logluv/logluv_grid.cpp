/*
 * logluv_grid.cpp - the u'v' grid of the 24-bit LogLuv pixel: 163 rows of
 * square cells over the visible gamut, the chroma index of a point (direct
 * arithmetic on row and column), its inverse (bisection over the rows), and
 * the out-of-gamut table that maps a hue sector to a boundary cell.
 *
 * Invariant: every index handed to a table has been clamped first, so no
 * input (NaN, infinities, hostile indexes) can step outside them.
 */
#include "codecs/logluv/logluv_convert.h"

#include <array>
#include <cmath>

namespace {

// Cells are squares of this side in both u' and v'. The constant is a float, and the encoder
// widens it to double before taking its reciprocal.
constexpr float kSqSize = 0.0035f;
constexpr float kVStart = 0.01694f;
constexpr int kRows = 163;
constexpr int kAngles = 100;
// Equal X, Y and Z give this point: u' = 4/19 and v' = 9/19. It is also the centre from which hue
// directions are measured.
constexpr double kNeutralU = 0.210526316, kNeutralV = 0.473684211;

// One row of cells at constant v': the left edge of its first cell, its cell count and the chroma
// index of that first cell.
struct Row {
    float ustart;
    int16_t nus;
    int16_t ncum;
};

struct RowStart {
    float ustart;
    int16_t nus;
};

// Row 0 has the lowest v'. Changing a count shifts the chroma index of every cell in the later
// rows.
constexpr RowStart kRowStarts[kRows] = {
    {0.247663f, 4},   {0.243779f, 6},   {0.241684f, 7},   {0.237874f, 9},   {0.235906f, 10},
    {0.232153f, 12},  {0.228352f, 14},  {0.226259f, 15},  {0.222371f, 17},  {0.220410f, 18},
    {0.214710f, 21},  {0.212714f, 22},  {0.210721f, 23},  {0.204976f, 26},  {0.202986f, 27},
    {0.199245f, 29},  {0.195525f, 31},  {0.193560f, 32},  {0.189878f, 34},  {0.186216f, 36},
    {0.186216f, 36},  {0.182592f, 38},  {0.179003f, 40},  {0.175466f, 42},  {0.172001f, 44},
    {0.172001f, 44},  {0.168612f, 46},  {0.168612f, 46},  {0.163575f, 49},  {0.158642f, 52},
    {0.158642f, 52},  {0.158642f, 52},  {0.153815f, 55},  {0.153815f, 55},  {0.149097f, 58},
    {0.149097f, 58},  {0.142746f, 62},  {0.142746f, 62},  {0.142746f, 62},  {0.138270f, 65},
    {0.138270f, 65},  {0.138270f, 65},  {0.132166f, 69},  {0.132166f, 69},  {0.126204f, 73},
    {0.126204f, 73},  {0.126204f, 73},  {0.120381f, 77},  {0.120381f, 77},  {0.120381f, 77},
    {0.120381f, 77},  {0.112962f, 82},  {0.112962f, 82},  {0.112962f, 82},  {0.107450f, 86},
    {0.107450f, 86},  {0.107450f, 86},  {0.107450f, 86},  {0.100343f, 91},  {0.100343f, 91},
    {0.100343f, 91},  {0.095126f, 95},  {0.095126f, 95},  {0.095126f, 95},  {0.095126f, 95},
    {0.088276f, 100}, {0.088276f, 100}, {0.088276f, 100}, {0.088276f, 100}, {0.081523f, 105},
    {0.081523f, 105}, {0.081523f, 105}, {0.081523f, 105}, {0.074861f, 110}, {0.074861f, 110},
    {0.074861f, 110}, {0.074861f, 110}, {0.068290f, 115}, {0.068290f, 115}, {0.068290f, 115},
    {0.068290f, 115}, {0.063573f, 119}, {0.063573f, 119}, {0.063573f, 119}, {0.063573f, 119},
    {0.057219f, 124}, {0.057219f, 124}, {0.057219f, 124}, {0.057219f, 124}, {0.050985f, 129},
    {0.050985f, 129}, {0.050985f, 129}, {0.050985f, 129}, {0.050985f, 129}, {0.044859f, 134},
    {0.044859f, 134}, {0.044859f, 134}, {0.044859f, 134}, {0.040571f, 138}, {0.040571f, 138},
    {0.040571f, 138}, {0.040571f, 138}, {0.036339f, 142}, {0.036339f, 142}, {0.036339f, 142},
    {0.036339f, 142}, {0.032139f, 146}, {0.032139f, 146}, {0.032139f, 146}, {0.032139f, 146},
    {0.027947f, 150}, {0.027947f, 150}, {0.027947f, 150}, {0.023739f, 154}, {0.023739f, 154},
    {0.023739f, 154}, {0.023739f, 154}, {0.019504f, 158}, {0.019504f, 158}, {0.019504f, 158},
    {0.016976f, 161}, {0.016976f, 161}, {0.016976f, 161}, {0.016976f, 161}, {0.012639f, 165},
    {0.012639f, 165}, {0.012639f, 165}, {0.009991f, 168}, {0.009991f, 168}, {0.009991f, 168},
    {0.009016f, 170}, {0.009016f, 170}, {0.009016f, 170}, {0.006217f, 173}, {0.006217f, 173},
    {0.005097f, 175}, {0.005097f, 175}, {0.005097f, 175}, {0.003909f, 177}, {0.003909f, 177},
    {0.002340f, 177}, {0.002389f, 170}, {0.001068f, 164}, {0.001653f, 157}, {0.000717f, 150},
    {0.001614f, 143}, {0.000270f, 136}, {0.000484f, 129}, {0.001103f, 123}, {0.001242f, 115},
    {0.001188f, 109}, {0.001011f, 103}, {0.000709f, 97},  {0.000301f, 89},  {0.002416f, 82},
    {0.003251f, 76},  {0.003246f, 69},  {0.004141f, 62},  {0.005963f, 55},  {0.008839f, 47},
    {0.010490f, 40},  {0.016994f, 31},  {0.023659f, 21},
};

// ncum follows from the counts: the index of each row's first cell.
constexpr std::array<Row, kRows> buildRows()
{
    // The first counts 4, 6, 7 and 9 give starting indexes 0, 4, 10 and 17. The final sum, 16289,
    // still fits int16_t.
    std::array<Row, kRows> rows{};
    int16_t sum = 0;
    for (int i = 0; i < kRows; i++) {
        rows[i] = {kRowStarts[i].ustart, kRowStarts[i].nus, sum};
        sum = int16_t(sum + kRowStarts[i].nus);
    }
    return rows;
}

constexpr std::array<Row, kRows> uv_row = buildRows();
static_assert(uv_row[kRows - 1].ncum + uv_row[kRows - 1].nus == LOGLUV_CHROMA_CELLS,
              "the grid has 16289 cells");

// The factor is 50/pi, so atan2's range of -pi to pi becomes 0 to 100. The +u' direction gives 50
// and the +v' direction gives 75.
double hueSector(double u, double v)
{
    return 15.915494277358546 * std::atan2(v - kNeutralV, u - kNeutralU) + 50;
}

// An angle of exactly pi scales to 100, one past the last sector, so it is folded into sector 99.
// The negated test sends NaN to sector 0 before the cast to int.
int sectorIndex(double a)
{
    if (!(a >= 0))
        return 0;
    return a >= kAngles ? kAngles - 1 : int(a);
}

// Built in two passes: each sector first takes the boundary cell whose direction is closest to the
// sector's middle, then sectors that got none borrow from a neighbour.
struct OogTable {
    int cell[kAngles];
    OogTable()
    {
        // A real distance is at most 0.5, so the starting value 2 marks a sector with no cell, and
        // the 1.5 tests below separate the two cases.
        double eps[kAngles];
        for (double &e : eps)
            e = 2;
        for (int vi = kRows - 1; vi >= 0; vi--) {
            const Row &r = uv_row[vi];
            // The bottom and top rows are boundary throughout, so every cell is visited. Other
            // rows contribute only their two ends: with 6 cells, ui takes 5 and then 0. The count
            // check keeps the step from being 0, which would never end the loop.
            int step = (vi == 0 || vi == kRows - 1 || r.nus - 1 <= 0) ? 1 : r.nus - 1;
            for (int ui = r.nus - 1; ui >= 0; ui -= step) {
                double u = r.ustart + (ui + 0.5) * kSqSize;
                double v = kVStart + (vi + 0.5) * kSqSize;
                double a = hueSector(u, v);
                int i = sectorIndex(a);
                double d = std::fabs(a - (i + 0.5));
                // The strict comparison keeps the first cell found on a tie, so the scan order,
                // top row down and right to left, is part of the result.
                if (d < eps[i]) {
                    cell[i] = r.ncum + ui;
                    eps[i] = d;
                }
            }
        }
        for (int i = kAngles - 1; i >= 0; i--) {
            if (eps[i] <= 1.5)
                continue;
            // Search both ways around the circle for the nearest sector filled by the first pass.
            // If sector 10 is empty while 7 and 12 are filled, i1 is 2 and i2 is 3, so 12 supplies
            // the cell; a tie goes to the lower side. eps is left unchanged, so borrowed cells
            // never serve as sources.
            int i1 = 1, i2 = 1;
            while (i1 < 50 && !(eps[(i + i1) % kAngles] < 1.5))
                i1++;
            while (i2 < 50 && !(eps[(i + kAngles - i2) % kAngles] < 1.5))
                i2++;
            cell[i] = i1 < i2 ? cell[(i + i1) % kAngles] : cell[(i + kAngles - i2) % kAngles];
        }
    }
};

}  // namespace

// Only the direction from neutral matters, not the distance, so a colour outside the grid keeps
// its approximate hue and moves to the boundary.
extern "C" int oog_encode(double u, double v)
{
    static const OogTable table;  // built on first use, constant afterwards
    return table.cell[sectorIndex(hueSector(u, v))];
}

// Finds the row from v', then the column from u' within that row; a miss on any side goes to
// oog_encode. Undithered, neutral falls in row 130, column 57, giving index 12209 + 57 = 12266.
extern "C" int uv_encode(double u, double v, int dither)
{
    if (!std::isfinite(u) || !std::isfinite(v)) {
        u = kNeutralU;
        v = kNeutralV;
    }
    if (v < kVStart)
        return oog_encode(u, v);
    // Dither can move the point into an adjacent row, and the column is then tested against that
    // row's own edges. A huge v' saturates in logluvTrunc and is caught by the upper bound below.
    int vi = logluvTrunc((v - kVStart) * (1.0 / double(kSqSize)), dither);
    if (vi < 0)
        vi = 0;
    if (vi >= kRows)
        return oog_encode(u, v);
    const Row &r = uv_row[vi];
    if (u < r.ustart)
        return oog_encode(u, v);
    // This takes a second, separate draw when dithering, made only if the point has passed the row
    // tests, so the number of rand calls varies with the input.
    int ui = logluvTrunc((u - r.ustart) * (1.0 / double(kSqSize)), dither);
    if (ui < 0)
        ui = 0;
    if (ui >= r.nus)
        return oog_encode(u, v);
    return r.ncum + ui;
}

// Returns 0 and the centre of cell c, or -1 with both outputs untouched when c is out of range.
// Encoding then decoding therefore yields a cell centre, not the original point.
extern "C" int uv_decode(double *up, double *vp, int c)
{
    if (c < 0 || c >= LOGLUV_CHROMA_CELLS)
        return -1;
    int lower = 0, upper = kRows;
    // Throughout, row lower starts at or before c, and row upper, if it exists, starts after it.
    // Index 5 ends at row 1, which covers 4 to 9.
    while (upper - lower > 1) {
        int mid = (lower + upper) / 2;
        if (c > uv_row[mid].ncum)
            lower = mid;
        else if (c < uv_row[mid].ncum)
            upper = mid;
        else {
            lower = mid;
            break;
        }
    }
    // For index 5 the column is 1, so u' is 0.243779 + 1.5 * 0.0035, about 0.24903.
    int ui = c - uv_row[lower].ncum;
    *up = uv_row[lower].ustart + (ui + 0.5) * kSqSize;
    *vp = kVStart + (lower + 0.5) * kSqSize;
    return 0;
}

void logluvNeutral(double *u, double *v)
{
    *u = kNeutralU;
    *v = kNeutralV;
}
