/*
 * Runs Expat once over a whole document and records each element's name, attributes, own text and
 * byte span in a flat vector, in start-tag order. Each element points at its enclosing element by
 * index. The three handlers share a Collector through Expat's user data. The start handler appends
 * an element and pushes its index onto the open stack, character data goes to the element on top,
 * and the end handler pops it and widens its span. ChildText and WithoutElements then work only on
 * those spans and indices, so they must get the same bytes that were parsed.
 */
#include "common/XmlSpans.h"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace quenlo::common {
namespace {

struct Collector {
    // The parser the handlers ask for byte offsets; set before parsing starts.
    XML_Parser parser = nullptr;
    std::vector<XmlElement> elements;
    std::vector<int> open;  // indices of the elements not yet closed
    std::vector<std::size_t> startLength;
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& collector = *static_cast<Collector*>(data);
    XmlElement element;
    element.name = name;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        element.attributes[attribute[0]] = attribute[1];
    }
    // The start tag's own bytes give a first span: from its '<' to just past its '>'. For <a/>
    // this is already the whole element.
    element.begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(collector.parser));
    element.end =
        element.begin + static_cast<std::size_t>(XML_GetCurrentByteCount(collector.parser));
    // The top of the open stack is the enclosing element; -1 marks the root.
    element.parent = collector.open.empty() ? -1 : collector.open.back();
    // The index is taken before the append, so it equals the element's position in the vector.
    collector.open.push_back(static_cast<int>(collector.elements.size()));
    collector.elements.push_back(std::move(element));
}

void OnEnd(void* data, const XML_Char* /*name*/) {
    auto& collector = *static_cast<Collector*>(data);
    // Expat reports end tags in nesting order, so the top of the open stack is the element closing
    // now.
    XmlElement& element = collector.elements[static_cast<std::size_t>(collector.open.back())];
    collector.open.pop_back();
    // An empty element's end comes with its start tag and has no bytes of
    // its own; the start tag's end then stands.
    const auto index = static_cast<std::size_t>(XML_GetCurrentByteIndex(collector.parser));
    const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(collector.parser));
    // For <a>x</a> at offset 0, the end tag starts at 6 with 4 bytes, so end becomes 10.
    element.end = std::max(element.end, index + count);
}

void OnText(void* data, const XML_Char* text, int length) {
    auto& collector = *static_cast<Collector*>(data);
    // Text outside every element is dropped. Expat may deliver one run of text in several pieces,
    // hence append.
    if (!collector.open.empty()) {
        collector.elements[static_cast<std::size_t>(collector.open.back())].text.append(
            text, static_cast<std::size_t>(length));
    }
}

}  // namespace

std::optional<std::vector<XmlElement>> ParseXmlSpans(std::string_view document,
                                                     std::string& error) {
    // The deleter frees the parser on every return path.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) {
        error = "out of memory";
        return std::nullopt;
    }
    Collector collector;
    collector.parser = parser.get();
    XML_SetUserData(parser.get(), &collector);
    XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser.get(), &OnText);
    // Offsets are counted from the start of one buffer: the whole document.
    if (document.size() > static_cast<std::size_t>(INT32_MAX) ||
        XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) ==
            XML_STATUS_ERROR) {
        error = "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser.get()));
        // On failure the partly collected elements are discarded, so a caller gets every element
        // or none.
        return std::nullopt;
    }
    return std::move(collector.elements);
}

std::string ChildText(const std::vector<XmlElement>& elements, std::size_t index,
                      std::string_view child) {
    // In document order an element's descendants follow it directly and start before its end, so
    // the scan stops at the first element beyond its span.
    for (std::size_t i = index + 1; i < elements.size() && elements[i].begin < elements[index].end;
         ++i) {
        // Only direct children count; a deeper element of the same name is passed over.
        if (elements[i].parent == static_cast<int>(index) && elements[i].name == child) {
            return elements[i].text;
        }
    }
    return {};
}

std::string WithoutElements(std::string_view document, const std::vector<XmlElement>& elements,
                            const std::vector<std::size_t>& remove) {
    // Each cut is a half-open byte range to leave out.
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    for (std::size_t index : remove) {
        std::size_t begin = elements[index].begin;
        std::size_t end = elements[index].end;
        std::size_t lineStart = begin;
        // For "  <x/>\n" the cut grows to take the two spaces and the newline, so no blank line
        // remains. With other text on the line, only the element's own bytes go.
        while (lineStart > 0 &&
               (document[lineStart - 1] == ' ' || document[lineStart - 1] == '\t')) {
            --lineStart;
        }
        std::size_t lineEnd = end;
        while (lineEnd < document.size() &&
               (document[lineEnd] == ' ' || document[lineEnd] == '\t')) {
            ++lineEnd;
        }
        if ((lineStart == 0 || document[lineStart - 1] == '\n') &&
            (lineEnd == document.size() || document[lineEnd] == '\n' ||
             document[lineEnd] == '\r')) {
            begin = lineStart;
            end = lineEnd;
            // A CRLF line end goes as a pair; a lone '\n' is taken by the next check.
            if (end < document.size() && document[end] == '\r') {
                ++end;
            }
            if (end < document.size() && document[end] == '\n') {
                ++end;
            }
        }
        cuts.emplace_back(begin, end);
    }
    // Sorted by start, so the copy walks the document once from front to back.
    std::sort(cuts.begin(), cuts.end());
    std::string result;
    std::size_t at = 0;
    for (const auto& [begin, end] : cuts) {
        // A cut that starts before the resume point lies inside text already left out; it can only
        // move that point forward.
        if (begin < at) {
            at = std::max(at, end);  // nested in one already taken out
            continue;
        }
        // Keeps the bytes between the previous cut's end and this cut's start.
        result.append(document.substr(at, begin - at));
        at = end;
    }
    // Keeps the rest after the last cut; min keeps the start within the document.
    result.append(document.substr(std::min(at, document.size())));
    return result;
}

}  // namespace quenlo::common
