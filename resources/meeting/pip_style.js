// Lays the meeting page out at 360x540 and shows it at a third of that in the 120x180 card
// (@ON@ is true), or takes that style away again (false).
(function (on) {
  var old = document.getElementById('pip-style-inject');
  if (old)
    old.remove();
  if (on) {
    var style = document.createElement('style');
    style.id = 'pip-style-inject';
    style.textContent =
      'header, .MuiAppBar-root, footer, .MuiBottomNavigation-root, .MuiToolbar-root { display: none !important; }\n' +
      'html { background: transparent !important; width: 120px !important; height: 180px !important; overflow: hidden !important; }\n' +
      'body { width: 360px !important; height: 540px !important; margin: 0 !important; padding: 0 !important;' +
      ' transform: scale(0.333333) !important; transform-origin: top left !important;' +
      ' background: #1c1f25 !important; overflow: hidden !important; }\n' +
      '#root { width: 100% !important; height: 100% !important; overflow: hidden !important; }\n';
    document.head.appendChild(style);
  }
  window.dispatchEvent(new Event('resize'));
})(@ON@);
