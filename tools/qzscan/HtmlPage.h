#pragma once

// The fixed parts of the report page of --format=html: its head, with the style sheet and a
// policy that lets the page run no script and load nothing, and the legend.
//
// The marks, one letter each (they come with every block):
//   g tag   t text   c comment   s script body   d declaration
//   x source that no block reports: its block raised an error
//   b a byte or character shown by its value      e an error's mark
// Each kind differs from the others by more than its hue (weight, slant, underline,
// background, frame), so that the page reads in grey and in print.

#include <string_view>

namespace qzscan {

inline constexpr std::string_view ReportHeadStart =
    "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
    "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
    "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=generator content=qzscan>\n<title>";

inline constexpr std::string_view ReportHeadEnd = R"(</title>
<style>
:root{--ink:#1c1c1c;--mute:#6f6f6f;--rule:#d9d7cf;--paper:#fbfaf6}
*{box-sizing:border-box}
body{margin:0;padding:0 1.5rem 2rem;background:var(--paper);color:var(--ink);
 font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
header.top{padding:1rem 0 .25rem;border-bottom:2px solid var(--ink)}
h1{font-size:1.35rem;margin:0 0 .2rem}
h1 small{font-weight:400;color:var(--mute);font-size:.8em}
header.top p{margin:.2rem 0;color:var(--mute)}
.doc{display:grid;grid-template-columns:minmax(0,1fr) 21rem;grid-template-areas:"h h" "s a";
 gap:.5rem 1.25rem;margin:1.25rem 0 2rem}
.doc>h2{grid-area:h;font-size:1.1rem;margin:0;overflow-wrap:anywhere}
.doc>h2 a{color:inherit;text-decoration:none}
.src{grid-area:s;align-self:start;min-width:0;border:1px solid var(--rule);border-radius:4px;padding:.4rem 0;
 background:linear-gradient(to right,#efede6 0 5.6em,#fff 5.6em);
 font:12.5px/1.55 ui-monospace,"DejaVu Sans Mono","Cascadia Mono",Menlo,Consolas,monospace}
.k{content-visibility:auto;contain-intrinsic-size:auto 310em}
.k>div{position:relative;padding:0 .75em 0 6.4em;min-height:1.55em;white-space:pre-wrap;
 overflow-wrap:anywhere;tab-size:4}
.k>div::before{content:attr(data-n);position:absolute;left:0;width:5em;text-align:right;
 color:#8b8b8b;user-select:none}
.k>div.more::before{content:"\21aa"}
.k>div:target{background:#fff1a6}
.src>p{margin:.4rem .75em .4rem 6.4em;font-family:system-ui,sans-serif;font-size:13px;
 color:var(--ink);border-left:3px solid var(--ink);padding-left:.5em}
.g{color:#1a4b94;font-weight:650}
.t{color:var(--ink)}
.c{color:#56683f;font-style:italic}
.s{color:#5f3900;background:#faecc6}
.d{color:#75287f;text-decoration:underline dotted 1.5px;text-underline-offset:3px}
.x{color:#7a1111;background:repeating-linear-gradient(135deg,#fbe4e1 0 3px,#f0c4bf 3px 6px)}
.b{border:1px solid #8d8d8d;border-radius:3px;background:#f2f2f2;color:#333;
 font-size:.85em;padding:0 1px;font-style:normal;font-weight:400}
a.e{display:inline-block;background:#a8201a;color:#fff;font:700 10.5px/1.35 system-ui,sans-serif;
 border-radius:.7em;padding:0 .4em;margin:0 .1em;text-decoration:none;vertical-align:1px}
a.e:target{outline:3px solid #111;outline-offset:1px}
aside{grid-area:a;align-self:start;position:sticky;top:.5rem;max-height:calc(100vh - 1rem);
 overflow:auto;background:#fff;border:1px solid var(--rule);border-radius:4px;
 padding:.6rem .8rem;font-size:13px}
aside h3{font-size:.8rem;text-transform:uppercase;letter-spacing:.06em;color:var(--mute);
 margin:.7rem 0 .3rem}
aside h3:first-child{margin-top:0}
aside table{border-collapse:collapse;width:100%}
aside td{padding:.12rem .3rem .12rem 0;vertical-align:baseline}
aside td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
aside td.k{white-space:nowrap;font:12px ui-monospace,"DejaVu Sans Mono",monospace}
ol.errors{list-style:none;margin:0;padding:0}
ol.errors li{padding:.15rem 0;border-top:1px solid #eeece6;display:flex;gap:.45rem}
ol.errors li:target{background:#fff1a6}
ol.errors .at{min-width:5.5em;font-variant-numeric:tabular-nums;white-space:nowrap}
ol.errors b{display:inline-block;min-width:1.4em;text-align:center;background:#a8201a;
 color:#fff;border-radius:.7em;font-size:11px;line-height:1.5}
.facts{color:var(--mute);margin:.5rem 0 0}
footer{border-top:2px solid var(--ink);padding-top:.5rem}
footer table{border-collapse:collapse}
footer td,footer th{padding:.15rem .8rem .15rem 0;text-align:left}
footer td.n{text-align:right;font-variant-numeric:tabular-nums}
@media (max-width:60rem){.doc{grid-template-columns:minmax(0,1fr);grid-template-areas:"h" "a" "s"}
 aside{position:static;max-height:none}}
@media print{body{background:#fff;padding:0;font-size:10pt}
 *{-webkit-print-color-adjust:exact;print-color-adjust:exact}
 .doc{grid-template-columns:minmax(0,1fr);grid-template-areas:"h" "a" "s"}
 aside{position:static;max-height:none;overflow:visible;margin-bottom:.6rem;break-inside:avoid}
 .src{font-size:8pt;border:none}.k{content-visibility:visible}.k>div{break-inside:avoid}
 a{color:inherit}}
</style>
</head>
<body>
<header class=top><h1>qzscan report</h1>
<p>Each document&#x2019;s source as the scanner read it, every block marked by its kind
(legend beside the source), the markup errors at their places and listed with links.</p>
</header>
<main>
)";

// The legend: one row a mark, a sample of it, what it marks; the counts go after each.
struct TLegendRow {
  char Class;
  std::string_view Sample; // page markup
  std::string_view Words;
};
inline constexpr TLegendRow ReportLegend[] = {
    {'g', "&lt;p&gt;", "tags, start and end"},
    {'t', "text", "texts"},
    {'c', "&lt;!-- --&gt;", "comments"},
    {'s', "f(x);", "script bodies"},
    {'d', "&lt;!DOCTYPE&gt;", "declarations"},
    {'x', "a &gt; b", "not reported: the block raised an error"},
    {'e', "4", "errors"},
    {'b', "\\x00", "bytes not UTF-8 (and controls, shown by value)"},
};

} // namespace qzscan
