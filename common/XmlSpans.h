#pragma once

// Where each element of an XML document lies in its bytes, so a program can
// take out or put in whole elements while every other byte of a file the
// user or another program wrote stays as it was (a DOM rewrite would change
// quoting, spacing and comments). Parsed by Expat.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlo::common {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;  // values with entities resolved
    std::string text;                               // its own character data, resolved
    std::size_t begin = 0;                          // the '<' of its start tag
    std::size_t end = 0;                            // one past the '>' of its end tag
    int parent = -1;                                // index of the enclosing element
};

// Every element in document order; empty with `error` set ("line 3: not
// well-formed (invalid token)") when the document is not well-formed XML.
std::optional<std::vector<XmlElement>> ParseXmlSpans(std::string_view document, std::string& error);

// The text of the first child of `elements[index]` named `child`; empty when
// there is none.
std::string ChildText(const std::vector<XmlElement>& elements, std::size_t index,
                      std::string_view child);

// `document` without the given elements; an element that stands on lines of
// its own takes its indentation and line end with it.
std::string WithoutElements(std::string_view document, const std::vector<XmlElement>& elements,
                            const std::vector<std::size_t>& remove);

}  // namespace quenlo::common
