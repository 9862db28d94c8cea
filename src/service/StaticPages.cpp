#include "service/StaticPages.h"

namespace kestrum::service {

namespace {

// Title and body are pasted in without escaping, so callers must pass text that is already valid
// HTML. The callers repeat the title in their own h1.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:sans-serif;max-width:46em;margin:2em auto;line-height:1.6}"
         "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}code{background:#eee;padding:0 .2em}</style>"
         "</head><body>\n" +
         body + "\n</body></html>\n";
}

}  // namespace

std::string IndexPage() {
  return Page("Kestrum 图片空间（本地替身）",
              "<h1>Kestrum 图片空间（本地替身）</h1>"
              "<p>这是供测试和本地演示使用的图片空间服务。</p>"
              "<ul><li><a href=\"/tool/zazeverovoz3\">搬家教程及常见问题</a></li>"
              "<li><a href=\"/register\">注册帐号</a></li></ul>");
}

// The header promises the anchor "001" on this page, so the id on the how-to heading must stay as
// it is.
std::string TutorialPage() {
  return Page("搬家教程及常见问题",
              "<h1>搬家教程及常见问题</h1>"
              "<h2>一、导出CSV数据包</h2>"
              "<p>打开淘宝助理，选中要搬家的宝贝，选择“导出CSV文件”，保存到本地。数据包由一个CSV文件和同名文件夹组成，"
              "请保持两者在同一目录下。</p>"
              "<h2>二、登录图片空间</h2>"
              "<p>在搬家工具的第一页输入图片空间的用户名和密码，点击“下一步”。</p>"
              "<h2>三、选择数据包和相册</h2>"
              "<p>选择导出的CSV文件。推荐选择“自动处理数据包里的图片”；也可以手工选择相册，"
              "工具将只处理存放在选中相册中的图片。</p>"
              "<h2 id=\"001\">四、操作方法：导出分销数据包</h2>"
              "<p>搬家完成后，在最后一页点击导出，得到“分销数据包”（zip压缩包）。"
              "在另一店铺的淘宝助理中导入该数据包即可。</p>"
              "<h2>常见问题</h2>"
              "<p><b>部分图片出错怎么办？</b> 点击“修复错误”，可以重新搬家出错的图片，或用替换图片代替。</p>"
              "<p><b>提示会话过期或空间已满？</b> 请重新登录，或在图片空间中清理相册后再试。</p>");
}

std::string RegistrationPage() {
  return Page("注册帐号",
              "<h1>注册帐号</h1>"
              "<p>本地替身服务不提供在线注册。帐号和相册写在服务的配置文件中（<code>accounts</code>），"
              "修改配置文件后重新启动服务即可使用新帐号。</p>"
              "<p><a href=\"/tool/zazeverovoz3\">查看搬家教程</a></p>");
}

std::string ChatPage() {
  return Page("在线客服",
              "<h1>在线客服</h1><p>本地演示环境中没有在线客服。请查看<a "
              "href=\"/tool/zazeverovoz3\">搬家教程及常见问题</a>。</p>");
}

}  // namespace kestrum::service
