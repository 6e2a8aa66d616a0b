// Fetching the report elements a section creator needs from the report document being built.
#pragma once

#include "Generator/PageModel.h"
#include "Generator/VeskException.h"
#include "Tessel/ReportDocument.h"

#include <string>

namespace Generator {

// The element of type T, or null when the document has none (or no report document is set).
template <class T>
const T* FindElement(const CRepDocument& document)
{
    const ReportTessel::ReportDocument* report = document.GetReportDocument();
    return report != nullptr ? report->GetElementAs<T>() : nullptr;
}

// The element of type T; throws "<where>, ReportTessel::<name> is NULL" when it is missing.
template <class T>
const T& FetchElement(const CRepDocument& document, const std::string& where, const char* name)
{
    const T* element = FindElement<T>(document);
    if (element == nullptr) throw VeskError::VeskException(where + ", ReportTessel::" + name + " is NULL");
    return *element;
}

}  // namespace Generator
