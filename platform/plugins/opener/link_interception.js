// Sends clicks on links meant for a new window or tab to the system browser through the opener.
// Runs at document start in every frame; the shell decides what may actually be opened.
(function () {
  "use strict";
  var PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];

  function nearestAnchor(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.tagName === "string" && node.tagName.toUpperCase() === "A") {
        return node;
      }
    }
    return null;
  }

  // HTML anchors resolve their address themselves; SVG ones keep it in an animated string.
  function addressOf(anchor) {
    var href = anchor.href;
    if (href && typeof href === "object" && "baseVal" in href) href = href.baseVal;
    if (typeof href !== "string" || href === "") return null;
    try {
      return new URL(href, document.baseURI);
    } catch (e) {
      return null;
    }
  }

  function targetOf(anchor) {
    if (anchor.hasAttribute("target")) return anchor.getAttribute("target");
    var base = document.querySelector("base[target]");
    return base ? base.getAttribute("target") : null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = nearestAnchor(event);
    if (!anchor) return;
    var address = addressOf(anchor);
    if (!address) return;
    if (targetOf(anchor) !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    if (PROTOCOLS.indexOf(address.protocol) < 0) return;
    event.preventDefault();
    try {
      var shell = window.__shell__;
      var pending = shell.invoke("plugin:opener|open_url", { url: address.href });
      if (pending && typeof pending.catch === "function") pending.catch(function () {});
    } catch (e) {
      // No bridge in this frame: nothing opens, as for a refused address.
    }
  });
})();
