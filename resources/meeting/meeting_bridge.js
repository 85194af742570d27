// The meeting page's way to the host: window.orvaneBridge.callHandler(name, ...args) gives a
// promise of the host's reply. The channel library is prepended to this text by the host and
// stays local to this function, so the page sees only the bridge.
(function () {
  'use strict';
  if (window.orvaneBridge)
    return;
  var pending = {};
  var serial = 0;
  var host = new Promise(function (resolve) {
    var open = function () {
      if (!(window.qt && window.qt.webChannelTransport)) {
        setTimeout(open, 5);
        return;
      }
      new QWebChannel(window.qt.webChannelTransport, function (channel) {
        var bridge = channel.objects.meetingHost;
        bridge.replied.connect(function (id, reply) {
          var done = pending[id];
          delete pending[id];
          if (done)
            done(reply === undefined ? null : reply);
        });
        resolve(bridge);
      });
    };
    open();
  });
  var callHandler = function (name) {
    var args = Array.prototype.slice.call(arguments, 1);
    return host.then(function (bridge) {
      return new Promise(function (resolve) {
        var id = ++serial;
        pending[id] = resolve;
        bridge.call(id, String(name), args);
      });
    });
  };
  Object.defineProperty(window, 'orvaneBridge', {
    value: Object.freeze({ callHandler: callHandler }),
    writable: false,
    configurable: false
  });
})();
