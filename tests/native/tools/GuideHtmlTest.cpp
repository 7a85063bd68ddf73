// The HTML page of a user guide (tools/guide_html.py), made from the guide's
// text: a small guide with each kind of block, rendered, must give the
// page's structure, its pictures in the folder "pictures", and no script or
// anything fetched from outside; and every picture that the real guides show
// is a committed file in docs/.
#include <string>

#include "tests/native/tools/ScriptHarness.h"

namespace {

using scripttest::CScratchDir;
using scripttest::Quoted;
using scripttest::ReadFile;
using scripttest::RunBash;
using scripttest::SRun;
using scripttest::WriteFile;

const char kGuide[] =
    "Lintra Config 1.2.3 - User guide\r\n"
    "================================\r\n"
    "\r\n"
    "Intro with <angle> & ampersand.\r\n"
    "\r\n"
    "Contents\r\n"
    "\r\n"
    "   1. First\r\n"
    "   9. The messages, 120 to 121\r\n"
    "\r\n"
    "\r\n"
    "1. First\r\n"
    "--------\r\n"
    "\r\n"
    "[Picture: pictures/main-dialog-en.png - The main window]\r\n"
    "\r\n"
    "- An item that goes on\r\n"
    "  on a second line, with a path:\r\n"
    "    C:\\Windows\\System32\\drivers\r\n"
    "\r\n"
    "- A second item.\r\n"
    "\r\n"
    "1. Step one.\r\n"
    "2. Step two.\r\n"
    "\r\n"
    "    certutil -hashfile LintraConfig.exe SHA256\r\n"
    "\r\n"
    "9. The messages, 120 to 121\r\n"
    "---------------------------\r\n"
    "\r\n"
    "120: \"The driver was\r\n"
    "      installed.\"\r\n"
    "     Meaning: it worked\r\n"
    "     well.\r\n"
    "     To do: nothing.\r\n";

TEST(GuideHtml, RendersEachKindOfBlock) {
    CScratchDir scratch;
    WriteFile(scratch / "README.txt", kGuide);
    const SRun run = RunBash("python3 " + Quoted(scripttest::SourceDir() + "/tools/guide_html.py") + " " +
                             Quoted(scratch / "README.txt") + " " + Quoted(scratch / "README.html"));
    ASSERT_EQ(0, run.nStatus) << run.strOutput;
    const std::string strPage = ReadFile(scratch / "README.html");
    const char* const kFragments[] = {
        "<html lang=\"en\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
        "<h1>Lintra Config 1.2.3 - User guide</h1>",
        "<p>Intro with &lt;angle&gt; &amp; ampersand.</p>",
        "<li><a href=\"#s1\">1. First</a></li>",
        "<li><a href=\"#s9\">9. The messages, 120 to 121</a></li>",
        "<h2 id=\"s1\">1. First</h2>",
        "<img src=\"pictures/main-dialog-en.png\" alt=\"The main window\">",
        "<li>An item that goes on on a second line, with a "
        "path:<br>\r\n<code>C:\\Windows\\System32\\drivers</code></li>\r\n"
        "<li>A second item.</li>\r\n</ul>",
        "<ol>\r\n<li>Step one.</li>\r\n<li>Step two.</li>\r\n</ol>",
        "<pre>certutil -hashfile LintraConfig.exe SHA256</pre>",
        "<div class=\"text\">120: \"The driver was installed.\"</div>",
        "<p>Meaning: it worked well.</p>",
        "<p>To do: nothing.</p>",
    };
    for (const char* pszFragment : kFragments) {
        EXPECT_NE(std::string::npos, strPage.find(pszFragment)) << pszFragment << "\nin:\n" << strPage;
    }
    for (const char* pszNever : {"<script", "http:", "https:", "data:", "[Picture"}) {
        EXPECT_EQ(std::string::npos, strPage.find(pszNever)) << pszNever;
    }
}

TEST(GuideHtml, EveryPictureOfTheGuidesIsCommittedInDocs) {
    for (const char* pszGuide : {"docs/guide/LIESMICH.txt", "docs/guide/README.txt"}) {
        SCOPED_TRACE(pszGuide);
        const SRun run = RunBash(
            "cd " + Quoted(scripttest::SourceDir()) +
            " && python3 -c 'import sys; sys.path.insert(0, \"tools\"); import guide_html; "
            "print(\"\\n\".join(guide_html.pictures(open(sys.argv[1], encoding=\"utf-8\").read())))' " +
            Quoted(pszGuide));
        ASSERT_EQ(0, run.nStatus) << run.strOutput;
        size_t nCount = 0;
        size_t nStart = 0;
        for (size_t nEnd; (nEnd = run.strOutput.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1) {
            const std::string strPicture = run.strOutput.substr(nStart, nEnd - nStart);
            ASSERT_EQ(0u, strPicture.find("pictures/")) << strPicture;
            EXPECT_TRUE(scripttest::Exists(scripttest::SourceDir() + "/docs/" + strPicture.substr(9)))
                << pszGuide << " shows " << strPicture << ", which docs/ lacks";
            ++nCount;
        }
        EXPECT_LT(0u, nCount) << "no picture";
    }
}

}  // namespace
