#pragma once
// The page's fixed texts as the tests expect them, each line ended by CR LF:
// the one copy that every test of a page compares against.

#include <string>

namespace quorrin::testing {

inline const std::string kImageHead = "<html>\r\n  <head>\r\n  </head>\r\n  <body>\r\n";
inline const std::string kImageFoot = "  </body>\r\n</html>\r\n";
inline const std::string kScriptHead =
    "<html>\r\n  <head>\r\n    <script type=\"text/javascript\">\r\n      <!--\r\n";
inline const std::string kScriptFoot =
    "      //-->\r\n    </script>\r\n  </head>\r\n  <body>\r\n"
    "    <noscript>Your browser does not support JavaScript!</noscript>\r\n  </body>\r\n"
    "</html>\r\n";

/// One line of each form, with its line end.
inline std::string imageLine(const std::string& variable, const std::string& uri) {
  return "    <img alt=\"" + variable + "\" src=\"" + uri + "\" />\r\n";
}
inline std::string scriptLine(const std::string& variable, const std::string& uri) {
  return "      var " + variable + " = \"" + uri + "\";\r\n";
}

}  // namespace quorrin::testing
