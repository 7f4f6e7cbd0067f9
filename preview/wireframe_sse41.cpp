// The SSE4.1 form of the wireframes (preview/wireframe_forms.h): the same
// drawing, with the view positions rounded toward zero in one instruction.
#include <cstdint>

#include "preview/wireframe_forms.h"

[[gnu::target("sse4.1")]] void drawFacesSse41(const WireframeSource& source, int64_t begin,
                                              int64_t end, const LineTarget& plan,
                                              const LineTarget& elevation) {
  drawFaces(source, begin, end, plan, elevation);
}
