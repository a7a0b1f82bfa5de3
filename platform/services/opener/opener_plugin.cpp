/*
 * Answers commands that pass an address or a file path to the application's desktop launcher. Each
 * handler checks its arguments first and replies with an error at once; what passes goes to
 * hand_over, whose callback replies when the launcher reports. Addresses are matched against the
 * invocation's scope, while paths are required to be absolute. The plug-in also supplies a link
 * interception script for frames when its flag is on.
 */
#include "platform/services/opener/opener_plugin.h"

#include <filesystem>

#include "platform/core/access/scope.h"
#include "platform/core/app.h"
#include "platform/services/opener/url_scope.h"
#include "platform_opener_scripts.h"

namespace platform::services {
namespace {

// The text member `name` of the arguments, or an error naming it.
Result<std::string> text_argument(const bridge::Args& args, const char* name) {
  if (const Json* value = args.find(name); value && value->is_string())
    return value->get<std::string>();
  return make_error(std::string("`") + name + "` must be a text", ErrorCode::bad_argument);
}

bool names_program(const bridge::Args& args) {
  return args.find("with") != nullptr;
}

Result<std::string> absolute_path(const bridge::Args& args) {
  Result<std::string> path = text_argument(args, "path");
  if (!path)
    return path;
  // A test of the text alone: nothing is resolved against the working directory, and the file need
  // not exist.
  if (!std::filesystem::path(*path).is_absolute())
    return make_error("`path` must be absolute", ErrorCode::bad_argument);
  return path;
}

// Hands `target` to the desktop with `step`; the desktop's answer is the command's, null once
// the handler has it.
void hand_over(App& app, void (DesktopLauncher::*step)(const std::string&, DesktopLauncher::Done),
               const std::string& target, Reply& reply) {
  DesktopLauncher* launcher = app.desktop_launcher();
  if (!launcher) {
    reply(make_error("this application has no desktop to open it with"));
    return;
  }
  (launcher->*step)(target, [reply](Status status) {
    // The callback holds its own copy of `reply`, so it stays usable when the launcher answers
    // after hand_over has returned.
    if (status)
      reply(Json(nullptr));
    else
      reply(status.error());
  });
}

}  // namespace

// The handlers capture nothing and work from what they are passed, so the command table is the
// same for either value of the flag.
OpenerPlugin::OpenerPlugin(bool intercept_link_clicks)
    : intercept_link_clicks_(intercept_link_clicks) {
  commands_.on_deferred("open_url", [](App& app, const bridge::Args& args, Reply reply) {
    Result<std::string> url = text_argument(args, "url");
    if (!url)
      return reply(url.error());
    // Without a scope nothing is granted.
    static const std::vector<Json> kNone;
    // May be null, and then both lists are the empty kNone. The lists and kNone are const lvalues
    // of one type, so the conditionals below pass references and copy no list.
    const access::Scope* scope = args.invocation().scope;
    // What is opened is what was checked: the serialized form, as a browser would read it.
    Result<std::string> allowed = opener::check_url_scope(
        {*url, names_program(args)}, scope ? scope->allow : kNone, scope ? scope->deny : kNone);
    if (!allowed)
      return reply(allowed.error());
    hand_over(app, &DesktopLauncher::open_address, *allowed, reply);
  });
  commands_.on_deferred("open_path", [](App& app, const bridge::Args& args, Reply reply) {
    // Tested before the path, so a call with both a program and a bad path gets the error about
    // the program.
    if (names_program(args))
      return reply(make_error("opening with a chosen program is not supported"));
    Result<std::string> path = absolute_path(args);
    if (!path)
      return reply(path.error());
    hand_over(app, &DesktopLauncher::open_file, *path, reply);
  });
  commands_.on_deferred("reveal_item_in_dir", [](App& app, const bridge::Args& args, Reply reply) {
    Result<std::string> path = absolute_path(args);
    if (!path)
      return reply(path.error());
    hand_over(app, &DesktopLauncher::reveal_file, *path, reply);
  });
}

std::string_view OpenerPlugin::link_interception_script() {
  return opener::embedded::link_interception();
}

std::vector<std::string> OpenerPlugin::frame_scripts() const {
  if (!intercept_link_clicks_)
    return {};
  return {std::string(link_interception_script())};
}

bool OpenerPlugin::handle_command(App& app, std::string_view command, const Invocation& invocation,
                                  Reply& reply) {
  return commands_.handle(app, command, invocation, reply);
}

// The command names come from a temporary instance, so they follow the constructor's registrations
// without a second list to maintain. The default set leaves out open_path, and the permission it
// names brings the four address patterns that open_url is matched against.
access::ComponentDescription OpenerPlugin::component() {
  access::Permission default_urls{
      "allow-default-urls",
      {},
      {},
      "Allows opening mailto:, tel:, http: and https: addresses with the system's default handler.",
      access::Scope{{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}}, Json{{"url", "http://*"}},
                     Json{{"url", "https://*"}}},
                    {}},
      {},
      {}};
  return {"opener",
          OpenerPlugin(false).commands_.commands(),
          access::DefaultSet{false, {"open_url", "reveal_item_in_dir"}, {"allow-default-urls"}},
          {std::move(default_urls)}};
}

}  // namespace platform::services
