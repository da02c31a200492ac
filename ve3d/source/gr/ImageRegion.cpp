#include <gr/ImageRegion.h>

#include <gr/Image.h>
#include <gr/TexelCoverage.h>
#include <gr/Texture.h>

#include <algorithm>
#include <climits>

namespace gr {

namespace {

// One more part costs about as much to set up and draw as shading this many texels more.
const int PART_COST = 64;
// The most parts a region is drawn in.
const size_t MAX_PARTS = 16;

// Cells of a region, right and bottom one past the last.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool isEmpty() const { return right <= left || bottom <= top; }
  int area() const { return isEmpty() ? 0 : (right - left) * (bottom - top); }
};

// The cells of a region (one a texel) where a drawn pixel can show a texel that is not clear. Linear
// filtering blends the texels around a pixel's sample point, so a texel reaches the cells up to one texel
// away from it, the texels just outside the region included (wrapping around the texture).
class ReachedCells {
 public:
  ReachedCells(const TexelCoverage& coverage, int x, int y, int width, int height)
      : m_width(width), m_height(height), m_cells(size_t(width) * size_t(height)) {
    // Per texel row, the region's row above and below included: whether a texel of the row that is not clear
    // lies within one column of each cell.
    std::vector<uint8_t> nearInRow(size_t(width) * size_t(height + 2));
    for (int row = 0; row < height + 2; ++row)
      for (int column = 0; column < width; ++column)
        nearInRow[size_t(row) * width + column] = !coverage.isClear(x + column - 1, y + row - 1) ||
                                                  !coverage.isClear(x + column, y + row - 1) ||
                                                  !coverage.isClear(x + column + 1, y + row - 1);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        const uint8_t* near = &nearInRow[size_t(row) * width + column];
        m_cells[size_t(row) * width + column] = near[0] || near[width] || near[2 * width];
      }
  }

  int width() const { return m_width; }
  int height() const { return m_height; }
  bool isReached(int column, int row) const { return m_cells[size_t(row) * m_width + column] != 0; }

  // The smallest box holding every reached cell of box; empty when there is none.
  Box bounds(const Box& box) const {
    Box tight{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int row = box.top; row < box.bottom; ++row)
      for (int column = box.left; column < box.right; ++column)
        if (isReached(column, row)) {
          tight.left = std::min(tight.left, column);
          tight.right = std::max(tight.right, column + 1);
          tight.top = std::min(tight.top, row);
          tight.bottom = std::max(tight.bottom, row + 1);
        }
    return tight.isEmpty() ? Box() : tight;
  }

 private:
  int m_width;
  int m_height;
  std::vector<uint8_t> m_cells;
};

// A box cut in two, each half tight around its reached cells, and the area that saves beyond a part's cost.
struct Split {
  Box first;
  Box second;
  int saving = 0;
};

// The cut between two columns (or two rows) of a tight box that saves the most; saving 0 when none pays.
Split bestSplit(const ReachedCells& cells, const Box& box) {
  Split best;
  for (const bool betweenColumns : {true, false}) {
    // Lines run across the cut: columns for a cut between columns, rows otherwise.
    const int firstLine = betweenColumns ? box.left : box.top;
    const int lines = betweenColumns ? box.right - box.left : box.bottom - box.top;
    const int acrossBegin = betweenColumns ? box.top : box.left;
    const int acrossEnd = betweenColumns ? box.bottom : box.right;
    if (lines < 2) continue;
    // The extent of the reached cells along each line.
    std::vector<int> low(size_t(lines), INT_MAX), high(size_t(lines), INT_MIN);
    for (int line = 0; line < lines; ++line)
      for (int k = acrossBegin; k < acrossEnd; ++k)
        if (betweenColumns ? cells.isReached(firstLine + line, k) : cells.isReached(k, firstLine + line)) {
          low[line] = std::min(low[line], k);
          high[line] = std::max(high[line], k + 1);
        }
    const auto boxOf = [&](int fromLine, int toLine, int lo, int hi) {
      return betweenColumns ? Box{firstLine + fromLine, lo, firstLine + toLine, hi}
                            : Box{lo, firstLine + fromLine, hi, firstLine + toLine};
    };
    // The tight box of the lines up to each line (head), and of the lines from it on (tail): one
    // sweep each, from either end.
    const auto sweep = [&](int from, int step, std::vector<Box>& boxes) {
      for (int line = from, first = INT_MAX, last = INT_MIN, lo = INT_MAX, hi = INT_MIN;
           line >= 0 && line < lines; line += step) {
        if (low[line] < high[line]) {
          first = std::min(first, line);
          last = std::max(last, line);
          lo = std::min(lo, low[line]);
          hi = std::max(hi, high[line]);
        }
        if (first <= last) boxes[line] = boxOf(first, last + 1, lo, hi);
      }
    };
    std::vector<Box> head(static_cast<size_t>(lines)), tail(static_cast<size_t>(lines));
    sweep(0, 1, head);
    sweep(lines - 1, -1, tail);
    for (int line = 0; line + 1 < lines; ++line) {
      const int saving = box.area() - head[line].area() - tail[line + 1].area() - PART_COST;
      if (saving > best.saving) best = {head[line], tail[line + 1], saving};
    }
  }
  return best;
}

// Boxes holding every reached cell: the tight box cut again and again where a cut saves the most.
std::vector<Box> partsOf(const ReachedCells& cells) {
  std::vector<Box> boxes;
  std::vector<Split> splits;
  const Box whole = cells.bounds(Box{0, 0, cells.width(), cells.height()});
  if (whole.isEmpty()) return boxes;
  boxes.push_back(whole);
  splits.push_back(bestSplit(cells, whole));
  while (boxes.size() < MAX_PARTS) {
    const size_t i =
        size_t(std::max_element(splits.begin(), splits.end(),
                                [](const Split& a, const Split& b) { return a.saving < b.saving; }) -
               splits.begin());
    if (splits[i].saving <= 0) break;
    const Split split = splits[i];
    boxes[i] = split.first;
    splits[i] = bestSplit(cells, split.first);
    boxes.push_back(split.second);
    splits.push_back(bestSplit(cells, split.second));
  }
  return boxes;
}

// Whether every texel the region's draws can sample, one texel around it included, is opaque.
bool sampledTexelsOpaque(const TexelCoverage& coverage, int x, int y, int width, int height) {
  for (int row = y - 1; row <= y + height; ++row)
    for (int column = x - 1; column <= x + width; ++column)
      if (!coverage.isOpaque(column, row)) return false;
  return true;
}

}  // namespace

ImageRegion::ImageRegion(const Image& image, int x, int y, int width, int height) {
  const Texture* texture = image.getTexture();
  if (!texture) return;
  const float textureWidth = float(texture->width()), textureHeight = float(texture->height());
  const float left = float(x) / textureWidth, right = float(x + width) / textureWidth;
  const float top = float(y) / textureHeight, bottom = float(y + height) / textureHeight;
  m_uv[0] = math::float2(left, top);
  m_uv[1] = math::float2(right, top);
  m_uv[2] = math::float2(left, bottom);
  m_uv[3] = math::float2(right, bottom);

  const TexelCoverage* coverage = texture->texelCoverage();
  if (!coverage || width <= 0 || height <= 0) {
    m_parts.push_back({0.f, 0.f, 1.f, 1.f});
    m_opaque = !texture->format().hasAlpha();
    return;
  }
  m_opaque = sampledTexelsOpaque(*coverage, x, y, width, height);
  const float w = float(width), h = float(height);
  for (const Box& box : partsOf(ReachedCells(*coverage, x, y, width, height)))
    m_parts.push_back({float(box.left) / w, float(box.top) / h, float(box.right) / w, float(box.bottom) / h});
}

math::float2 ImageRegion::textureCoordinate(float u, float v) const {
  const math::float2& topLeft = m_uv[0];
  const math::float2& bottomRight = m_uv[3];
  return math::float2(topLeft.x * (1.f - u) + bottomRight.x * u, topLeft.y * (1.f - v) + bottomRight.y * v);
}

}  // namespace gr
