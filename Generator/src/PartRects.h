// The extent of a table split over pages, shared by the step table and the packet table.
#pragma once

#include "Generator/PageModel.h"

namespace Generator {

// The rectangle from the top of the first part down to the bottom of the last, counted from the
// top of the first part's page: one full page height for every page passed.
inline RepRect SpanOfParts(const RepRect& first, int firstPage, const RepRect& last, int lastPage, double x,
                           double width)
{
    if (lastPage == firstPage) return RepRect{x, first.y, width, first.height};
    PageSetup setup;
    CRepDocument::GetInstance()->GetPageSetup(setup);
    const double between = setup.Height * (lastPage - firstPage - 1);
    return RepRect{x, first.y, width, (last.y + last.height) + (setup.Height - first.y) + between};
}

}  // namespace Generator
