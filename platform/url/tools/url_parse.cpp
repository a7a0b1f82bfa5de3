// url-parse: shows what the URL parser makes of addresses.
//
//   url-parse [--json] [INPUT [BASE]]
//
// Without INPUT it reads standard input, one input per line, or "input<TAB>base". With --json
// each line is a JSON object {"input": ..., "base": ...} (base optional), so that any text,
// tabs and newlines included, can be given. It prints one JSON object per input: the URL's
// components, or {"failure": true, "error": "..."}.

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url/tools/json_text.h"
#include "platform/url/url.h"

namespace {

using platform::url::Url;
using Json = nlohmann::ordered_json;

Json describe(std::string_view input, const std::optional<std::string>& base_text) {
  auto failure = [](const std::string& error) {
    Json out;
    out["failure"] = true;
    out["error"] = error;
    return out;
  };
  std::optional<Url> base;
  if (base_text) {
    auto parsed_base = Url::parse(*base_text);
    if (!parsed_base)
      return failure("invalid URL: the base is " + parsed_base.error().message);
    base = std::move(parsed_base).value();
  }
  const auto url = base ? Url::parse(input, *base) : Url::parse(input);
  if (!url)
    return failure(url.error().message);
  Json out;
  out["href"] = url->href();
  out["origin"] = url->origin().serialize();
  out["protocol"] = url->protocol();
  out["username"] = url->username();
  out["password"] = url->password();
  out["host"] = url->host();
  out["hostname"] = url->hostname();
  out["port"] = url->port();
  out["pathname"] = url->pathname();
  out["search"] = url->search();
  out["hash"] = url->hash();
  return out;
}

void print(const Json& j) {
  std::cout << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

int usage() {
  std::cerr << "usage: url-parse [--json] [INPUT [BASE]]\n"
               "  reads inputs from standard input when INPUT is not given: one per line,\n"
               "  or \"input<TAB>base\"; with --json one {\"input\":..., \"base\":...} per line\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool json_lines = false;
  std::optional<std::string> input;
  std::optional<std::string> base;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--json") {
      json_lines = true;
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else if (!input) {
      input = std::string(arg);
    } else if (!base) {
      base = std::string(arg);
    } else {
      return usage();
    }
  }
  std::ios::sync_with_stdio(false);
  if (input) {
    print(describe(*input, base));
    return 0;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (json_lines) {
      if (line.empty())
        continue;
      const Json request =
          Json::parse(platform::url::tools::replace_lone_surrogate_escapes(line), nullptr, false);
      if (request.is_discarded() || !request.is_object() || !request.contains("input") ||
          !request["input"].is_string()) {
        std::cerr << "url-parse: not a {\"input\": ...} object: " << line << '\n';
        return 1;
      }
      std::optional<std::string> line_base;
      if (request.contains("base") && request["base"].is_string()) {
        line_base = request["base"].get<std::string>();
      }
      print(describe(request["input"].get<std::string>(), line_base));
    } else {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        print(describe(line, std::nullopt));
      } else {
        print(describe(std::string_view(line).substr(0, tab), line.substr(tab + 1)));
      }
    }
  }
  std::cout.flush();
  return 0;
}
